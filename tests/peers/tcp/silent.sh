#!/bin/sh
# Reads until the client closes and never answers.
cat >/dev/null
