#!/usr/bin/env bash
# Makes cipher-vectors.txt with the openssl command alone, as an independent
# reference for the ciphered-body layout. Each line: key iv plain body (hex),
# then "sha1 password digest" lines for the key derivation.
#
# openssl enc takes Blowfish keys of 16 bytes only, while bodies use 20-byte
# keys. Blowfish repeats its key over the subkey array, so a 20-byte key made
# of one 4-byte pattern five times has the same schedule as that pattern four
# times: the vectors use such keys.
set -euo pipefail
cd "$(dirname "$0")"

ossl() { openssl enc -provider legacy -provider default "$@"; }
hex() { xxd -p | tr -d '\n'; }
unhex() { xxd -r -p; }

# E(block) with a 16-byte key, ECB.
ecb() { printf '%s' "$2" | unhex | ossl -bf-ecb -K "$1" -nopad | hex; }
# CBC of whole blocks.
cbc() { printf '%s' "$3" | unhex | ossl -bf-cbc -K "$1" -iv "$2" -nopad | hex; }
xorhex() {
    local a=$1 b=$2 out="" i
    for ((i = 0; i < ${#a}; i += 2)); do
        out+=$(printf '%02x' $((0x${a:i:2} ^ 0x${b:i:2})))
    done
    printf '%s' "$out"
}

body() {
    local k16=$1 iv=$2 p=$3
    local n=$((${#p} / 2))
    if ((n == 0)); then
        printf ''
    elif ((n < 8)); then
        local reg=$iv out="" i o c
        for ((i = 0; i < n; i++)); do
            o=$(ecb "$k16" "$reg")
            c=$(xorhex "${p:2*i:2}" "${o:0:2}")
            out+=$c
            reg=${reg:2}$c
        done
        printf '%s%s' "$iv" "$out"
    elif ((n % 8 == 0)); then
        printf '%s%s' "$iv" "$(cbc "$k16" "$iv" "$p")"
    else
        local L=$((n % 8)) full=$((n / 8))
        local head=${p:0:16*full}                # P1..Pn-1
        local chained
        chained=$(cbc "$k16" "$iv" "$head")      # C1..Cn-2, Y
        local y=${chained: -16}
        local front=${chained:0:${#chained}-16}
        local prev=$iv
        [ -n "$front" ] && prev=${front: -16}
        local last=${p:16*full}${y:2*L}
        local z
        z=$(cbc "$k16" "$prev" "$last")
        printf '%s%s%s%s' "$iv" "$front" "$z" "${y:0:2*L}"
    fi
}

pattern=3f1a9c07
k16=$pattern$pattern$pattern$pattern
k20=$k16$pattern
plain=$(printf 'The quick brown fox jumps over the lazy dog, 0123456789.' | hex)
{
    echo "# key iv plain body (hex); made by make-cipher-vectors.sh with $(openssl version | cut -d' ' -f1-2)"
    i=0
    for n in 0 1 5 7 8 9 13 16 17 23 24 31; do
        iv=$(printf '%02x%02x%02x%02x%02x%02x%02x%02x' $((i)) $((i+17)) $((i+34)) $((i+51)) $((i+68)) $((i+85)) $((i+102)) $((i+119)))
        p=${plain:0:2*n}
        echo "$k20 $iv ${p:--} $(b=$(body "$k16" "$iv" "$p"); echo "${b:--}")"
        i=$((i + 1))
    done
    # Key derivation: sha1 password digest.
    for pw in abc 5C1F0A8E2B7D4C39A6E1F0B2D3C4A5B6; do
        echo "sha1 $pw $(printf '%s' "$pw" | openssl dgst -sha1 -r | cut -d' ' -f1)"
    done
} > cipher-vectors.txt
