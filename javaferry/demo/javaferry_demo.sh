#!/usr/bin/env bash
# The javaferry step of the demo: compiles the small Java program beside this script against the
# installed Java declarations and runs it with the installation's Lumarc/ on the library path, so
# that System.loadLibrary finds javaferry, which loads the platform libraries and the bridge.
set -euo pipefail

prefix=${1:?usage: javaferry_demo.sh <installation prefix>}
prefix=$(cd "$prefix" && pwd)
demo_dir="$prefix/Lumarc/demo"

work=$(mktemp -d "${TMPDIR:-/tmp}/javaferry-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT

javac -encoding UTF-8 -cp "$demo_dir/lmjni-api.jar" -d "$work" "$demo_dir/JavaferryDemo.java"
java -Djava.library.path="$prefix/Lumarc" -cp "$demo_dir/lmjni-api.jar:$work" JavaferryDemo
