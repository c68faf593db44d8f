#!/usr/bin/env python3
# Listens on a notify socket (NOTIFY_SOCKET) as systemd does and prints each datagram with its time and the
# sender's pid (SCM_CREDENTIALS), one line a message.
import os, socket, sys, time, struct
path = sys.argv[1]
try: os.unlink(path)
except FileNotFoundError: pass
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(path)
os.chmod(path, 0o777)
s.setsockopt(socket.SOL_SOCKET, socket.SO_PASSCRED, 1)
t0 = time.monotonic()
while True:
    data, anc, flags, addr = s.recvmsg(4096, socket.CMSG_SPACE(12))
    pid = uid = -1
    for level, kind, cdata in anc:
        if level == socket.SOL_SOCKET and kind == socket.SCM_CREDENTIALS:
            pid, uid, gid = struct.unpack("iII", cdata[:12])
    print(f"{time.monotonic()-t0:8.1f} pid={pid} uid={uid} {data.decode(errors='replace')!r}", flush=True)
