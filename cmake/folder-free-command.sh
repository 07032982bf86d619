#!/usr/bin/env bash
# folder-free-command.sh SOURCE BUILD COMMAND...: runs a compile or link
# command of the shipped binaries (from BUILD, as the build does) with every
# path into the build folder written relative to it and every path into the
# source tree written through the link "orvisto-source" that the build keeps
# beside its files. Clang records its whole command line in the CodeView
# information of an object and lld records its own in the PDB; written this
# way they read the same from any pair of folders, and so do the PDBs and
# the binaries, which carry a hash of their PDB as its signature.
source_dir=$1 build_dir=$2
shift 2
command=()
for arg in "$@"; do
  # The build folder may sit inside the tree: it goes first. A folder alone
  # ends an argument (-I/top, -ffile-prefix-map=/top/build=.).
  arg=${arg//"$build_dir/"/}
  [[ $arg == *"$build_dir" ]] && arg=${arg%"$build_dir"}.
  arg=${arg//"$source_dir/"/orvisto-source/}
  [[ $arg == *"$source_dir" ]] && arg=${arg%"$source_dir"}orvisto-source
  command+=("$arg")
done
# A compile also records the folder it runs in.
case " ${command[*]} " in
  *" -c "*) command+=(-ffile-compilation-dir=.) ;;
esac
exec "${command[@]}"
