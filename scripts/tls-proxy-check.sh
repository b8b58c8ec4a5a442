#!/usr/bin/env bash
# Runs the match server behind nginx as a TLS-terminating proxy, with the server block of
# docs/nginx-tls-proxy.conf, and plays a whole match through it over wss:// with two headless
# clients that trust a certificate authority made here with openssl (--ca). Also checks that a
# client refuses the proxy without --ca and under a host name the certificate does not name, and
# that a web page's requests pass too (the card table, and an upgrade from the page's own origin
# let in where another origin is refused).
# Everything listens on 127.0.0.1 only. Needs nginx (nginx-light) and openssl:
# scripts/install-deps.sh --test installs them.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRAVA_BUILD_DIR:-$root/build}"
if [ -z "${TLS_CHECK_NO_BUILD:-}" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j2 --target kestrava-server kestrava_net_client >/dev/null
fi
server="$build/kestrava-server"
client="$build/tools/net_load/kestrava_net_client"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$nginx_bin" ] || { echo "tls-proxy-check: nginx is missing (scripts/install-deps.sh --test)" >&2; exit 1; }

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "tls-proxy-check: $*" >&2
    for log in "$work"/*.log; do echo "--- $log" >&2; tail -n 20 "$log" >&2; done
    exit 1
}

# A certificate authority, and a certificate for the name localhost (not for 127.0.0.1) that it signs.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=KESTRAVA test CA" \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$work/proxy.key" -out "$work/proxy.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost\n' >"$work/san.ext"
openssl x509 -req -in "$work/proxy.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -days 2 -extfile "$work/san.ext" -out "$work/proxy.pem" 2>/dev/null

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The server believes the proxy's X-Forwarded-For, as docs/nginx-tls-proxy.conf advises.
"$server" --port 0 --bind 127.0.0.1 --trusted-proxy 127.0.0.1 2>"$work/server.log" &
pids+=($!)
server_port=""
for _ in $(seq 1 100); do
    server_port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)"
    [ -n "$server_port" ] && break
    sleep 0.1
done
[ -n "$server_port" ] || fail "the server did not start"

# The documented server block, with this run's port, certificate and upstream.
proxy_port="$(free_port)"
sed -e "s|listen 443 ssl;|listen 127.0.0.1:$proxy_port ssl;|" \
    -e "s|server_name games.example.org;|server_name localhost;|" \
    -e "s|ssl_certificate     /etc/ssl/certs/games.example.org.pem;|ssl_certificate     $work/proxy.pem;|" \
    -e "s|ssl_certificate_key /etc/ssl/private/games.example.org.key;|ssl_certificate_key $work/proxy.key;|" \
    -e "s|proxy_pass http://127.0.0.1:7410;|proxy_pass http://127.0.0.1:$server_port;|" \
    "$root/docs/nginx-tls-proxy.conf" >"$work/kestrava.conf"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx.log warn;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path $work/tmp-body;
    proxy_temp_path $work/tmp-proxy;
    fastcgi_temp_path $work/tmp-fastcgi;
    uwsgi_temp_path $work/tmp-uwsgi;
    scgi_temp_path $work/tmp-scgi;
    include $work/kestrava.conf;
}
CONF
"$nginx_bin" -p "$work" -c "$work/nginx.conf" -g 'daemon off;' 2>>"$work/nginx.log" &
pids+=($!)
for _ in $(seq 1 100); do
    (echo >"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null && break
    sleep 0.1
done

url="wss://localhost:$proxy_port"
# Without the authority, and under a name the certificate does not hold, the client refuses.
if "$client" "$url" --create >"$work/no-ca.out" 2>"$work/no-ca.log"; then fail "a client without --ca connected"; fi
grep -q "certificate verify failed" "$work/no-ca.log" || fail "no certificate failure reported without --ca"
if "$client" "wss://127.0.0.1:$proxy_port" --create --ca "$work/ca.pem" >"$work/bad-name.out" 2>"$work/bad-name.log"; then
    fail "a client accepted a certificate for another name"
fi
grep -q "certificate verify failed" "$work/bad-name.log" || fail "no certificate failure reported for another name"

# A whole match through the proxy.
"$client" "$url" --create --ca "$work/ca.pem" --seed 1 >"$work/first.out" 2>"$work/first.log" &
first=$!
pids+=($first)
code=""
for _ in $(seq 1 100); do
    code="$(sed -n 's/^seated \([^ ]*\) 0 .*/\1/p' "$work/first.out")"
    [ -n "$code" ] && break
    sleep 0.1
done
[ -n "$code" ] || fail "the first client was not seated through the proxy"
"$client" "$url" --join "$code" --ca "$work/ca.pem" --seed 2 >"$work/second.out" 2>"$work/second.log" \
    || fail "the second client did not finish"
wait "$first" || fail "the first client did not finish"
grep -q '^finished' "$work/first.out" || fail "no end of match for the first client"
result="$(grep '^finished' "$work/second.out")"
moves=$(( $(grep -c '^moved' "$work/first.out") + $(grep -c '^moved' "$work/second.out") ))
# Each connection through the proxy counts under the client address the proxy named.
grep -q ' for 127\.0\.0\.1 ' "$work/server.log" || fail "the server did not take the client's address from X-Forwarded-For"

# The web page's requests go through the same block: the card table over https, and a page's
# WebSocket upgrade, whose Origin the server matches against the Host the proxy passes on.
python3 - "$proxy_port" "$work/ca.pem" <<'PY' || fail "the page's requests did not come through the proxy"
import json, socket, ssl, sys, urllib.request
port, ca = sys.argv[1], sys.argv[2]
context = ssl.create_default_context(cafile=ca)
with urllib.request.urlopen(f"https://localhost:{port}/cards.json", context=context, timeout=10) as answer:
    assert any(kind["name"] == "总部" for kind in json.load(answer)["kinds"]), "no headquarters in the card table"
def upgrade(origin):
    with socket.create_connection(("127.0.0.1", int(port)), timeout=10) as raw:
        with context.wrap_socket(raw, server_hostname="localhost") as tls:
            tls.sendall((f"GET / HTTP/1.1\r\nHost: localhost:{port}\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                         f"Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: kestrava.1\r\nOrigin: {origin}\r\n\r\n").encode())
            return tls.recv(4096).split(b"\r\n", 1)[0].decode()
own = upgrade(f"https://localhost:{port}")
assert " 101 " in own, f"the page's own origin was refused: {own}"
other = upgrade("https://elsewhere.example")
assert " 403 " in other, f"another origin was let in: {other}"
PY

echo "tls-proxy-check: ok: match $code over $url through nginx, $moves moves, $result; the page's requests too"
