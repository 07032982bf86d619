#!/usr/bin/env bash
# The shipped binaries and import libraries are the same bytes when the same
# sources are built in another folder: a second build of just those targets,
# kept under the first build's folder so that later runs are incremental.
set -uo pipefail
source_dir=$1 build_dir=$2 build_type=$3
second=$build_dir/reproducible
files=(bin/Orvisto.dll bin/KesvarMessages.dll bin/orvisto.exe lib/libOrvisto.dll.a lib/Orvisto.lib
       bin/Orvisto.dll.pdb bin/orvisto.exe.pdb)

if ! cmake -S "$source_dir" -B "$second" --preset windows -DCMAKE_BUILD_TYPE="$build_type" \
       >"$build_dir/reproducible.log" 2>&1 ||
   ! cmake --build "$second" -j 4 --target Orvisto KesvarMessages orvisto \
       >>"$build_dir/reproducible.log" 2>&1; then
  echo "the second build failed; see $build_dir/reproducible.log"
  tail -20 "$build_dir/reproducible.log"
  exit 1
fi
status=0
for f in "${files[@]}"; do
  if cmp -s "$build_dir/$f" "$second/$f"; then
    echo "same: $f"
  else
    echo "differs: $f (first differing bytes below)"
    cmp -l "$build_dir/$f" "$second/$f" | head -5
    status=1
  fi
done
exit $status
