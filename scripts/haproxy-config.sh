#!/usr/bin/env bash
# Writes data/haproxy/kestrava.cfg with the listening address and server lines of a run:
#   haproxy-config.sh OUT BIND_ADDRESS:PORT SERVER_ADDRESS:PORT...
# The servers are named s1, s2, ... in the order given. Everything else in the file stays as
# shipped, so the config the scripts and tests run is the documented one.
set -euo pipefail

if [ "$#" -lt 3 ]; then
    echo "usage: haproxy-config.sh OUT BIND_ADDRESS:PORT SERVER_ADDRESS:PORT..." >&2
    exit 2
fi
out="$1"
bind="$2"
shift 2
root="$(cd "$(dirname "$0")/.." && pwd)"
template="${KESTRAVA_HAPROXY_TEMPLATE:-$root/data/haproxy/kestrava.cfg}"
address='^[][0-9A-Za-z.:-]+:[0-9]+$'
[[ "$bind" =~ $address ]] || { echo "haproxy-config: bad listening address $bind" >&2; exit 2; }
servers=""
n=0
for server in "$@"; do
    [[ "$server" =~ $address ]] || { echo "haproxy-config: bad server address $server" >&2; exit 2; }
    n=$((n + 1))
    servers+="    server s$n $server"$'\n'
done
for marker in '# @BIND@' '# @SERVERS@' '# @END SERVERS@'; do
    grep -q "$marker" "$template" || { echo "haproxy-config: $template lacks its line $marker" >&2; exit 1; }
done
BIND="$bind" SERVERS="$servers" awk '
    /# @BIND@/ { print; getline; print "    bind " ENVIRON["BIND"]; next }
    /# @SERVERS@/ { print; printf "%s", ENVIRON["SERVERS"]; skip = 1; next }
    /# @END SERVERS@/ { skip = 0 }
    !skip { print }
' "$template" >"$out"
