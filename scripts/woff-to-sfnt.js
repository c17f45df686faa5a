#!/usr/bin/env node
// Unwraps a WOFF 1.0 font into the TrueType/OpenType file it was made from: every table is
// inflated back to its original bytes and the usual sfnt directory is rebuilt around them.
// The font package we take the monospaced face from ships WOFF only.
//
// usage: woff-to-sfnt.js <input.woff> <output.ttf>
'use strict';

const fs = require('fs');
const zlib = require('zlib');

const kWoffHeaderSize = 44;
const kWoffEntrySize = 20;
const kSfntHeaderSize = 12;
const kSfntEntrySize = 16;

function align4(n) {
    return (n + 3) & ~3;
}

function unwrap(woff) {
    if (woff.toString('latin1', 0, 4) !== 'wOFF')
        throw new Error('not a WOFF 1.0 file');

    const flavor = woff.readUInt32BE(4);
    const numTables = woff.readUInt16BE(12);

    const tables = [];
    for (let i = 0; i < numTables; ++i) {
        const entry = kWoffHeaderSize + i * kWoffEntrySize;
        const offset = woff.readUInt32BE(entry + 4);
        const compLength = woff.readUInt32BE(entry + 8);
        const origLength = woff.readUInt32BE(entry + 12);
        const stored = woff.subarray(offset, offset + compLength);
        const data = compLength < origLength ? zlib.inflateSync(stored) : stored;
        if (data.length !== origLength)
            throw new Error('table size mismatch');
        tables.push({ tag: woff.subarray(entry, entry + 4), checksum: woff.readUInt32BE(entry + 16), data });
    }
    tables.sort((a, b) => Buffer.compare(a.tag, b.tag));

    const entrySelector = Math.floor(Math.log2(numTables));
    const searchRange = 16 << entrySelector;
    let size = kSfntHeaderSize + numTables * kSfntEntrySize;
    for (const table of tables)
        size += align4(table.data.length);

    const sfnt = Buffer.alloc(size);
    sfnt.writeUInt32BE(flavor, 0);
    sfnt.writeUInt16BE(numTables, 4);
    sfnt.writeUInt16BE(searchRange, 6);
    sfnt.writeUInt16BE(entrySelector, 8);
    sfnt.writeUInt16BE(numTables * 16 - searchRange, 10);

    let dataOffset = kSfntHeaderSize + numTables * kSfntEntrySize;
    tables.forEach((table, i) => {
        const entry = kSfntHeaderSize + i * kSfntEntrySize;
        table.tag.copy(sfnt, entry);
        sfnt.writeUInt32BE(table.checksum, entry + 4);
        sfnt.writeUInt32BE(dataOffset, entry + 8);
        sfnt.writeUInt32BE(table.data.length, entry + 12);
        table.data.copy(sfnt, dataOffset);
        dataOffset += align4(table.data.length);
    });
    return sfnt;
}

if (process.argv.length !== 4) {
    console.error('usage: woff-to-sfnt.js <input.woff> <output.ttf>');
    process.exit(2);
}
const [input, output] = process.argv.slice(2);
// Written beside the target and renamed, so an interrupted run never leaves half a font.
fs.writeFileSync(output + '.part', unwrap(fs.readFileSync(input)));
fs.renameSync(output + '.part', output);
