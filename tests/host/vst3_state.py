#!/usr/bin/env python3
"""Reads or replaces the vokra plug-in's saved component state inside an Ardour session file.

Ardour keeps a VST3 plug-in's state as a base64 preset chunk: a 48-byte header ("VST3", version,
class id, offset of the chunk list), the chunks, and a list of (id, offset, size) entries.
Usage: vst3_state.py inject|extract <session.ardour> <state.bin>
"""
import base64
import re
import struct
import sys


def entries(chunk: bytes):
    magic, _, _, list_offset = struct.unpack_from("<4si32sq", chunk, 0)
    assert magic == b"VST3" and chunk[list_offset:list_offset + 4] == b"List"
    (count,) = struct.unpack_from("<i", chunk, list_offset + 4)
    return [struct.unpack_from("<4sqq", chunk, list_offset + 8 + 20 * i) for i in range(count)]


def component_of(chunk: bytes) -> bytes:
    for chunk_id, offset, size in entries(chunk):
        if chunk_id == b"Comp":
            return chunk[offset:offset + size]
    raise ValueError("no component state in the chunk")


def rebuild(chunk: bytes, component: bytes) -> bytes:
    magic, version, class_id, _ = struct.unpack_from("<4si32sq", chunk, 0)

    body = bytearray()
    new_entries = []
    for chunk_id, offset, size in entries(chunk):
        data = component if chunk_id == b"Comp" else chunk[offset:offset + size]
        new_entries.append((chunk_id, 48 + len(body), len(data)))
        body += data

    new_list_offset = 48 + len(body)
    out = bytearray(struct.pack("<4si32sq", magic, version, class_id, new_list_offset))
    out += body + b"List" + struct.pack("<i", len(new_entries))
    for entry in new_entries:
        out += struct.pack("<4sqq", *entry)
    return bytes(out)


def extract(session_path: str, state_path: str) -> int:
    with open(session_path, encoding="utf-8") as f:
        match = re.search(r"<chunk>([^<]*)</chunk>", f.read())
    if match is None:
        print("no plug-in state found in the session", file=sys.stderr)
        return 1
    with open(state_path, "wb") as f:
        f.write(component_of(base64.b64decode(match.group(1))))
    return 0


def inject(session_path: str, state_path: str) -> int:
    with open(state_path, "rb") as f:
        component = f.read()
    with open(session_path, encoding="utf-8") as f:
        session = f.read()

    def replace(match):
        return "<chunk>" + base64.b64encode(rebuild(base64.b64decode(match.group(1)), component)).decode() + "</chunk>"

    session, replaced = re.subn(r"<chunk>([^<]*)</chunk>", replace, session, count=1)
    if replaced != 1:
        print("no plug-in state found in the session", file=sys.stderr)
        return 1
    with open(session_path, "w", encoding="utf-8") as f:
        f.write(session)
    return 0


if __name__ == "__main__":
    modes = {"inject": inject, "extract": extract}
    if len(sys.argv) != 4 or sys.argv[1] not in modes:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(modes[sys.argv[1]](sys.argv[2], sys.argv[3]))
