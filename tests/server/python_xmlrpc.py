#!/usr/bin/env python3
"""The independent reader and writer of XML-RPC documents for the tests.

  loads FILE...     prints one JSON line per request file: method, params, types
  dumps OUTDIR      writes one reply file per case of REPLIES into OUTDIR
"""
import base64
import datetime
import json
import os
import sys
import xmlrpc.client

REPLIES = {
    "int": 12,
    "negative_double": -2.5,
    "true": True,
    "empty_string": "",
    "markup": "a<b & c>d",
    "unicode": "Gr\u00fc\u00dfe \u2603",
    "base64": xmlrpc.client.Binary(bytes(range(0, 256, 17))),
    "date": datetime.datetime(2011, 3, 4, 9, 5, 7),
    "empty_array": [],
    "array": ["abc", 7, [1.5, False]],
    "empty_struct": {},
    "struct": {"FreeVersion": "10.3", "FreeForceUpdate": True, "Nested": {"n": 1, "list": ["x"]}},
}


def to_json(value):
    if isinstance(value, (bytes, bytearray)):
        return {"bytes": base64.b16encode(bytes(value)).decode("ascii").lower()}
    if isinstance(value, datetime.datetime):
        return {"date": value.strftime("%Y%m%dT%H:%M:%S")}
    if isinstance(value, dict):
        return {"struct": [[k, to_json(v)] for k, v in value.items()]}
    if isinstance(value, (list, tuple)):
        return [to_json(v) for v in value]
    return value


def loads(files):
    for name in files:
        with open(name, "rb") as f:
            params, method = xmlrpc.client.loads(f.read(), use_builtin_types=True)
        print(json.dumps({"file": os.path.basename(name), "method": method, "params": to_json(list(params)),
                          "types": [type(p).__name__ for p in params]}))


def dumps(outdir):
    for name, value in REPLIES.items():
        with open(os.path.join(outdir, name + ".xml"), "w", encoding="utf-8") as f:
            f.write(xmlrpc.client.dumps((value,), methodresponse=True))


if __name__ == "__main__":
    if sys.argv[1] == "loads":
        loads(sys.argv[2:])
    else:
        dumps(sys.argv[2])
