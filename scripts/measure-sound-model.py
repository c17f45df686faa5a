#!/usr/bin/env python3
"""Measures the three matching levels on the Hydrogen drum kits (Debian's hydrogen-drumkits and
hydrogen-data packages), the set the sound model is judged by and never trained or tuned on.

Each kit's drumkit.xml names the instrument every file belongs to; that name, as the kit's author
wrote it, is the file's label. For Kick, Snare, Hat, Tom and Cymbal / Ride and each level, prints
how many labelled files slots 1-3 take ("taken") and what share of the files they take carry
another label ("wrong"), from "vokra explain --json".

Packages: source scripts/lib.sh && install_packages "${sound_model_packages[@]}"
Usage: scripts/measure-sound-model.py [vokra] [drumkits folder]
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KITS = "/usr/share/hydrogen/data/drumkits"
TYPES = ["Kick", "Snare", "Hat", "Tom", "Cymbal / Ride"]
LEVELS = ["words", "names", "sound"]

# The author's instrument names; first match wins, anything else counts as another label.
LABELS = [
    (r"hat|hh|hi-?h", "Hat"),
    (r"cymbal|crash|ride|china|splash|\bcym", "Cymbal / Ride"),
    (r"snare|\bsn\b|\bsd\b|rim|stick", "Snare"),
    (r"kick|bass ?drum|\bbd\b", "Kick"),
    (r"tom", "Tom"),
    (r"clap", "Clap"),
]


def label_of(instrument):
    lowered = instrument.lower()
    for pattern, label in LABELS:
        if re.search(pattern, lowered):
            return label
    return "other"


def local(tag):
    return tag.rsplit("}", 1)[-1]


def kit_labels(kit):
    """Absolute file path -> label of the instrument that plays it."""
    labels = {}
    root = ElementTree.parse(os.path.join(kit, "drumkit.xml")).getroot()
    for instrument in root.iter():
        if local(instrument.tag) != "instrument":
            continue
        name = next((c.text or "" for c in instrument if local(c.tag) == "name"), "")
        for element in instrument.iter():
            if local(element.tag) == "filename" and element.text:
                path = os.path.realpath(os.path.join(kit, element.text))
                labels.setdefault(path, label_of(name))
    return labels


def main():
    vokra = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build", "vokra")
    root = sys.argv[2] if len(sys.argv) > 2 else KITS
    kits = sorted(os.path.join(root, k) for k in os.listdir(root)
                  if os.path.exists(os.path.join(root, k, "drumkit.xml")))
    labels = {}
    for kit in kits:
        labels.update(kit_labels(kit))

    taken = {}
    for level in LEVELS:
        out = subprocess.run([vokra, "explain", "--json", "--match", level] + kits,
                             check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            report = json.loads(line)
            path = os.path.realpath(os.fsencode(report["path"])).decode("utf-8", "surrogateescape")
            taken[(level, path)] = set(report["types"])

    files = [p for p in labels if (LEVELS[0], p) in taken]
    print("%d kits, %d labelled files" % (len(kits), len(files)))
    print("%-14s %6s  %-22s %-22s %-22s" % ("type", "files", *("%s: taken / wrong" % l for l in LEVELS)))
    for kind in TYPES:
        mine = [p for p in files if labels[p] == kind]
        cells = []
        for level in LEVELS:
            took = [p for p in files if kind in taken[(level, p)]]
            right = [p for p in took if labels[p] == kind]
            wrong = len(took) - len(right)
            cells.append("%3d %3.0f%% / %2d %3.0f%%" % (
                len(right), 100.0 * len(right) / max(1, len(mine)), wrong, 100.0 * wrong / max(1, len(took))))
        print("%-14s %6d  %s" % (kind, len(mine), "  ".join(cells)))


if __name__ == "__main__":
    main()
