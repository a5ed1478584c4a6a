#!/usr/bin/env python3
"""Checks that a packed extension (CRX3) holds exactly the files of the
extension's folder, byte for byte, and carries the extension's id.

    check_crx.py SENDWELL.crx EXTENSION_DIR
"""
import base64
import hashlib
import io
import json
import os
import struct
import sys
import zipfile


def crx_public_key_ids(header):
    """The ids of the RSA keys the CRX3 header lists (protobuf field 2,
    AsymmetricKeyProof, whose field 1 is the public key)."""
    ids = []
    at = 0
    while at < len(header):
        tag, at = read_varint(header, at)
        field, kind = tag >> 3, tag & 7
        if kind != 2:
            raise ValueError('unexpected protobuf wire type %d' % kind)
        length, at = read_varint(header, at)
        body = header[at:at + length]
        at += length
        if field == 2:
            inner = 0
            while inner < len(body):
                t, inner = read_varint(body, inner)
                n, inner = read_varint(body, inner)
                if t >> 3 == 1:
                    digest = hashlib.sha256(body[inner:inner + n]).hexdigest()[:32]
                    ids.append(''.join(chr(ord('a') + int(c, 16)) for c in digest))
                inner += n
    return ids


def read_varint(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        if not byte & 0x80:
            return value, at
        shift += 7


def main(crx_path, folder):
    data = open(crx_path, 'rb').read()
    if data[:4] != b'Cr24' or struct.unpack('<I', data[4:8])[0] != 3:
        sys.exit('%s is not a CRX3 file' % crx_path)
    header_length = struct.unpack('<I', data[8:12])[0]
    header = data[12:12 + header_length]
    manifest = json.load(open(os.path.join(folder, 'manifest.json')))
    expected = hashlib.sha256(base64.b64decode(manifest['key'])).hexdigest()[:32]
    expected = ''.join(chr(ord('a') + int(c, 16)) for c in expected)
    if expected not in crx_public_key_ids(header):
        sys.exit('%s is not signed with the key in %s/manifest.json' % (crx_path, folder))
    packed = zipfile.ZipFile(io.BytesIO(data[12 + header_length:]))
    inside = {name: packed.read(name) for name in packed.namelist() if not name.endswith('/')}
    present = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            present[os.path.relpath(path, folder)] = open(path, 'rb').read()
    stale = sorted(n for n in set(inside) | set(present) if inside.get(n) != present.get(n))
    if stale:
        sys.exit('%s differs from %s in: %s; run scripts/pack_extension KEY.pem' %
                 (crx_path, folder, ', '.join(stale)))
    print('%s holds %s (%d files), id %s' % (crx_path, folder, len(present), expected))


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
