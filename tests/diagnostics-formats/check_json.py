#!/usr/bin/env python3
"""Strict JSON checks for the diagnostics-format tests.

check_json.py texts FILE
    FILE holds JSON texts separated by the byte 0x1e; each must be valid
    UTF-8 and strict JSON (no raw control characters, no NaN/Infinity).
check_json.py sarif FILE SCHEMA
    FILE is one SARIF log; it must be strict JSON and valid against SCHEMA.
    Exit status 77 when the jsonschema module is missing.
check_json.py eval FILE EXPRS [SCHEMA]
    EXPRS is a file of Python expressions, one a line; prints the repr of
    each, evaluated with `doc` bound to the parsed JSON of FILE, one a line.
    With SCHEMA, a last line tells whether the document is valid against it
    ("valid", "invalid: ..." or "no-jsonschema").
"""
import json
import sys


def reject_constant(name):
    raise ValueError("non-standard constant " + name)


def load_strict(data):
    text = data.decode("utf-8")  # strict: invalid UTF-8 raises
    return json.loads(text, parse_constant=reject_constant)


def schema_verdict(doc, schema_file):
    try:
        import jsonschema
    except ImportError:
        return "no-jsonschema"
    with open(schema_file, "rb") as f:
        schema = json.load(f)
    jsonschema.Draft4Validator.check_schema(schema)
    errors = list(jsonschema.Draft4Validator(schema).iter_errors(doc))
    if not errors:
        return "valid"
    return "; ".join("invalid: %s at %s" % (e.message, list(e.absolute_path))
                     for e in errors[:5])


def main():
    mode = sys.argv[1]
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    if mode == "texts":
        parts = data.split(b"\x1e")
        for i, part in enumerate(parts):
            if not part:
                continue
            try:
                load_strict(part)
            except Exception as e:  # report which text failed
                print("text %d: %s: %r" % (i, e, part[:200]))
                return 1
        print("ok %d" % len([p for p in parts if p]))
        return 0
    if mode == "sarif":
        doc = load_strict(data)
        try:
            import jsonschema
        except ImportError:
            print("jsonschema missing")
            return 77
        with open(sys.argv[3], "rb") as f:
            schema = json.load(f)
        jsonschema.Draft4Validator.check_schema(schema)
        validator = jsonschema.Draft4Validator(schema)
        errors = list(validator.iter_errors(doc))
        for e in errors[:10]:
            print("invalid: %s at %s" % (e.message, list(e.absolute_path)))
        if errors:
            return 1
        print("valid")
        return 0
    if mode == "eval":
        doc = load_strict(data)
        with open(sys.argv[3], encoding="utf-8") as f:
            exprs = [line for line in f.read().split("\n") if line]
        for expr in exprs:
            try:
                print(repr(eval(expr, {"doc": doc})))
            except Exception as e:
                print("error: %s" % e)
        if len(sys.argv) > 4:
            print(schema_verdict(doc, sys.argv[4]))
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
