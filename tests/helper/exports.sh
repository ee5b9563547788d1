#!/bin/sh
# Fails unless the library's dynamic symbol table defines exactly the
# installer's exports.
set -eu
expected="ChangeIconExe
DownLoad
HasAntivirus
IsCompanySigningCertificate
ZDecompressString
hasAntivirusSized
helperLastError
zDecompressStringSized"
actual=$(nm -D --defined-only "$1" | awk '{print $NF}' | LC_ALL=C sort -f)
expected=$(printf '%s\n' "$expected" | LC_ALL=C sort -f)
if [ "$actual" != "$expected" ]; then
    echo "helper exports differ; found:"
    echo "$actual"
    exit 1
fi
echo "exports: $(echo "$actual" | tr '\n' ' ')"
