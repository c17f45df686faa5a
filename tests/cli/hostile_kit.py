#!/usr/bin/env python3
"""Fills a folder with what sample downloads hold besides samples.

Usage: hostile_kit.py FOLDER GOOD.wav

Copies GOOD.wav in as two good kicks and adds, under kick names: a FIFO, a socket, a link to
/dev/zero, a header claiming 2881 channels, one claiming 2 GB of audio, one claiming a rate of
1 Hz, a FLAC header with no audio, an empty file, a file cut short, garbage, a file nobody but
its owner may read and a real ten-minute file. Prints nothing; the caller knows the names.
"""
import os
import shutil
import socket
import struct
import sys


def wav(channels, rate, claimed_bytes, data_bytes, bits=16):
    block = channels * bits // 8
    header = b"RIFF" + struct.pack("<I", (36 + claimed_bytes) & 0xFFFFFFFF) + b"WAVEfmt "
    header += struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * block, block, bits)
    return header + b"data" + struct.pack("<I", claimed_bytes & 0xFFFFFFFF) + bytes(data_bytes)


def header_only_flac():
    # STREAMINFO: 4096-sample blocks, 44100 Hz, one channel, 16 bits, no samples, no MD5.
    info = bytes([0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0x0A, 0xC4, 0x40, 0xF0, 0, 0, 0, 0])
    return b"fLaC" + bytes([0x80, 0x00, 0x00, 0x22]) + info + bytes(16)


def main(folder, good):
    os.makedirs(folder, exist_ok=True)
    path = lambda name: os.path.join(folder, name)
    shutil.copy(good, path("kick_good_1.wav"))
    shutil.copy(good, path("kick_good_2.wav"))
    os.mkfifo(path("kick_fifo.wav"))
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path("kick_socket.wav"))
    server.close()
    os.symlink("/dev/zero", path("kick_device.wav"))
    files = {
        "kick_2881_channels.wav": wav(2881, 44100, 2881 * 2 * 8, 2881 * 2 * 8),
        "kick_2gb.wav": wav(2, 44100, 0x80000000, 4096),
        "kick_1hz.wav": wav(1, 1, 88200, 88200),
        "kick_header_only.flac": header_only_flac(),
        "kick_empty.wav": b"",
        "kick_cut_short.wav": wav(1, 44100, 88200, 4410),
        "kick_garbage.wav": b"RIFF? not today.\n" * 10,
        "kick_secret.wav": open(good, "rb").read(),
        # Ten minutes at 8 kHz, 8-bit mono: a real file, and 4.8 MB only.
        "kick_ten_minutes.wav": wav(1, 8000, 600 * 8000, 600 * 8000, bits=8),
    }
    for name, content in files.items():
        with open(path(name), "wb") as out:
            out.write(content)
    os.chmod(path("kick_secret.wav"), 0)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
