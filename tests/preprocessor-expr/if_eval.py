#!/usr/bin/env python3
"""A second, independent evaluator of #if expressions, in Python integers.

It follows the preprocessor's rules for #if arithmetic: values of a fixed
precision (the target's widest integer), signed or unsigned, the usual
promotion to unsigned, the overflow warnings, division by zero, short
circuiting that silences diagnostics in unevaluated operands, character
constants with signed or unsigned char, and the warnings about literals
that are too large or that become unsigned.  It parses by recursive descent
over the C grammar and computes with exact integers reduced modulo 2**p, so
that it shares no code or method with the library's operator-precedence
parser and its double-word arithmetic.

Used by the expression tests:
  if_eval.py expressions --run P,U,SEED,N [--run ...]
      for each run, generates N random expressions with a precision of P
      bits and signed (U 0) or unsigned (U 1) char, and prints one line per
      expression:
      RUN <tab> EXPR <tab> RESULT(0/1) <tab> CLANG(0/1) <tab> DIAGNOSTIC ...
      CLANG is 0 where clang is known to follow other rules (an evaluated
      division by zero, an evaluated shift by a negative count or by the
      width or more, a literal beyond 64 bits, a precision other than 64,
      a comma operator outside parentheses, and with unsigned char a
      multi-character constant with its top bit set or an expression whose
      result changes when plain character constants are typed int instead
      of unsigned).
  if_eval.py literals --seed S --count N --precision P [--precision ...]
      prints N integer spellings per precision with their value as the
      library must compute it:
      P <tab> SPELLING <tab> HIGH <tab> LOW <tab> UNSIGNED <tab> OVERFLOW
      (HIGH and LOW in hexadecimal, the value modulo 2**P).
  if_eval.py evaluate [--precision P] [--unsigned-char] EXPR
      prints the result and the diagnostics of one expression.
"""

import argparse
import math
import random
import sys

# The settings the tests give the library's instance (ormel17, praxc's C17
# with extensions; pedantic, warnings about undefined names and sign
# changes).
PEDANTIC = True
C99 = True
WARN_UNDEF = True
WARN_SIGN_CHANGE = True
WARN_MULTICHAR = True
BINARY_LITERALS = False
CHAR_BITS = 8
INT_BITS = 32
WCHAR_UNSIGNED = False

DEFINED_NAMES = ("zq_d1", "zq_d2")
UNDEFINED_NAMES = ("zq_u1", "zq_u2")


class EvalError(Exception):
    pass


# ---------------------------------------------------------------------------
# Tokens.

PUNCTUATORS = ["<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
               "+", "-", "*", "/", "%", "<", ">", "&", "|", "^", "~", "!",
               "?", ":", ",", "(", ")"]


def tokenize(text):
    tokens = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c.isspace():
            i += 1
            continue
        if c.isdigit():
            j = i + 1
            while j < n and (text[j].isalnum() or text[j] in "_.'"):
                j += 1
            tokens.append(("number", text[i:j]))
            i = j
            continue
        prefix = None
        for p in ("u8", "L", "u", "U"):
            if text.startswith(p + "'", i):
                prefix = p
                break
        if prefix is not None or c == "'":
            start = i
            i += len(prefix) if prefix else 0
            i += 1
            while text[i] != "'":
                i += 2 if text[i] == "\\" else 1
            i += 1
            tokens.append(("char", text[start:i]))
            continue
        if c.isalpha() or c == "_":
            j = i + 1
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            tokens.append(("name", text[i:j]))
            i = j
            continue
        for p in PUNCTUATORS:
            if text.startswith(p, i):
                tokens.append(("op", p))
                i += len(p)
                break
        else:
            raise EvalError("unexpected character %r" % c)
    tokens.append(("end", ""))
    return tokens


# ---------------------------------------------------------------------------
# Values: (bits, unsigned, overflowed), bits in [0, 2**p).

class Value:
    __slots__ = ("bits", "unsigned", "overflowed")

    def __init__(self, bits, unsigned=False, overflowed=False):
        self.bits = bits
        self.unsigned = unsigned
        self.overflowed = overflowed


class Evaluator:
    def __init__(self, precision, unsigned_char, int_chars=False):
        self.p = precision
        self.modulus = 1 << precision
        self.unsigned_char = unsigned_char
        # Plain character constants of one character typed int (their
        # value still follows the char type's signedness), as clang has
        # them; only used to find where the type makes no difference.
        self.int_chars = int_chars
        self.diagnostics = []
        self.events = set()

    # -- helpers --
    def signed(self, v):
        if v.unsigned:
            return v.bits
        if v.bits >> (self.p - 1):
            return v.bits - self.modulus
        return v.bits

    def negative(self, v):
        return not v.unsigned and (v.bits >> (self.p - 1)) & 1 == 1

    def in_range(self, s):
        return -(1 << (self.p - 1)) <= s < (1 << (self.p - 1))

    def diag(self, level, text):
        self.diagnostics.append("%s: %s" % (level, text))

    # -- literals --
    def number(self, spelling):
        text = spelling.replace("'", "")
        lower = text.lower()
        if lower.startswith("0x"):
            base, digits = 16, text[2:]
        elif lower.startswith("0b"):
            base, digits = 2, text[2:]
        elif text.startswith("0") and len(text) > 1:
            base, digits = 8, text[1:]
        else:
            base, digits = 10, text
        j = 0
        valid = "0123456789abcdef"[:base]
        while j < len(digits) and digits[j].lower() in valid:
            j += 1
        suffix = digits[j:]
        value = int(digits[:j] or "0", base)
        lower_suffix = suffix.lower()
        if lower_suffix.replace("l", "").replace("u", "") != "" \
                or lower_suffix.count("u") > 1:
            raise EvalError("unexpected suffix " + suffix)
        unsigned = "u" in lower_suffix
        if base == 2 and PEDANTIC and not BINARY_LITERALS:
            self.diag("pedwarn",
                      "binary constants are a C23 feature or TOVRA extension")
        if value >= 1 << 64:
            self.events.add("big literal")
        bits = value % self.modulus
        overflowed = value >= self.modulus
        if overflowed:
            self.diag("pedwarn", "integer constant is too large for its type")
        elif not unsigned and bits >> (self.p - 1):
            unsigned = True
            if base == 10:
                self.diag("pedwarn" if C99 else "warning",
                          "integer constant is so large that it is unsigned")
        return Value(bits, unsigned, overflowed)

    def char_units(self, body, unit_bits):
        """The code units of a character constant's body."""
        units = []
        i = 0
        simple = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "f": 12,
                  "v": 11, "\\": 92, "'": 39, '"': 34, "?": 63}
        while i < len(body):
            c = body[i]
            if c != "\\":
                units.append(ord(c))
                i += 1
                continue
            e = body[i + 1]
            if e == "x":
                j = i + 2
                while j < len(body) and body[j] in "0123456789abcdefABCDEF":
                    j += 1
                units.append(int(body[i + 2:j], 16))
                i = j
            elif e in "01234567":
                j = i + 1
                while j < len(body) and j < i + 4 and body[j] in "01234567":
                    j += 1
                units.append(int(body[i + 1:j], 8))
                i = j
            else:
                units.append(simple[e])
                i += 2
        for u in units:
            if u >= 1 << unit_bits:
                raise EvalError("escape out of range")
        return units

    def character(self, spelling):
        quote = spelling.index("'")
        prefix = spelling[:quote]
        body = spelling[quote + 1:-1]
        if prefix == "":
            units = self.char_units(body, CHAR_BITS)
            if len(units) == 1:
                c = units[0]
                if not self.unsigned_char and c >> (CHAR_BITS - 1):
                    c -= 1 << CHAR_BITS
                return self.from_int32(
                    c, self.unsigned_char and not self.int_chars)
            max_chars = INT_BITS // CHAR_BITS
            if len(units) > max_chars:
                self.diag("warning",
                          "multi-character literal with %d characters exceeds "
                          "'int' size of %d bytes" % (len(units), max_chars))
            elif WARN_MULTICHAR:
                self.diag("warning", "multi-character character constant")
            v = 0
            for u in units:
                v = ((v << CHAR_BITS) | u) & 0xffffffff
            if v >> 31:
                v -= 1 << 32
                if self.unsigned_char:
                    # (clang takes it as positive with unsigned char)
                    self.events.add("negative multi-character constant")
            return self.from_int32(v, False)
        width = {"L": 32, "u": 16, "U": 32}[prefix]
        units = self.char_units(body, width)
        if len(units) != 1:
            raise EvalError("wide multi-character constant")
        c = units[0]
        unsigned = WCHAR_UNSIGNED if prefix == "L" else True
        if not unsigned and c >> (width - 1):
            c -= 1 << width
        return self.from_int32(c, unsigned)

    def from_int32(self, c, unsigned):
        return Value(c % self.modulus, unsigned, False)

    # -- the parser: each rule returns a function of the skip depth --
    def parse(self, text):
        self.tokens = tokenize(text)
        self.pos = 0
        self.depth = 0
        tree = self.comma()
        if self.peek() != ("end", ""):
            raise EvalError("trailing tokens")
        return tree

    def peek(self):
        return self.tokens[self.pos]

    def take(self):
        t = self.tokens[self.pos]
        self.pos += 1
        return t

    def accept(self, *ops):
        t = self.peek()
        if t[0] == "op" and t[1] in ops:
            self.pos += 1
            return t[1]
        return None

    def comma(self):
        left = self.conditional()
        while self.accept(","):
            if self.depth == 0:
                self.events.add("comma outside parentheses")
            left = ("binary", ",", left, self.conditional())
        return left

    def conditional(self):
        cond = self.logical_or()
        if self.accept("?"):
            middle = self.comma()
            if not self.accept(":"):
                raise EvalError("missing ':'")
            return ("conditional", cond, middle, self.conditional())
        return cond

    def left_assoc(self, ops, next_rule, kind="binary"):
        left = next_rule()
        while True:
            op = self.accept(*ops)
            if op is None:
                return left
            left = (kind, op, left, next_rule())

    def logical_or(self):
        return self.left_assoc(("||",), self.logical_and, "logical")

    def logical_and(self):
        return self.left_assoc(("&&",), self.bit_or, "logical")

    def bit_or(self):
        return self.left_assoc(("|",), self.bit_xor)

    def bit_xor(self):
        return self.left_assoc(("^",), self.bit_and)

    def bit_and(self):
        return self.left_assoc(("&",), self.equality)

    def equality(self):
        return self.left_assoc(("==", "!="), self.relational)

    def relational(self):
        return self.left_assoc(("<", ">", "<=", ">="), self.shift)

    def shift(self):
        return self.left_assoc(("<<", ">>"), self.additive)

    def additive(self):
        return self.left_assoc(("+", "-"), self.multiplicative)

    def multiplicative(self):
        return self.left_assoc(("*", "/", "%"), self.unary)

    def unary(self):
        op = self.accept("+", "-", "~", "!")
        if op is not None:
            return ("unary", op, self.unary())
        return self.primary()

    def primary(self):
        kind, text = self.take()
        if kind == "number":
            return ("number", text)
        if kind == "char":
            return ("char", text)
        if kind == "name":
            if text == "defined":
                paren = self.accept("(")
                name_kind, name = self.take()
                if name_kind != "name":
                    raise EvalError("defined without a name")
                if paren and not self.accept(")"):
                    raise EvalError("missing ')' after defined")
                return ("defined", name)
            return ("name", text)
        if kind == "op" and text == "(":
            self.depth += 1
            inner = self.comma()
            self.depth -= 1
            if not self.accept(")"):
                raise EvalError("missing ')'")
            return ("paren", inner)
        raise EvalError("unexpected token %r" % text)

    # -- evaluation --
    def evaluate(self, text):
        tree = self.parse(text)
        value = self.eval(tree, 0)
        return value.bits != 0

    def eval(self, node, skip):
        kind = node[0]
        if kind == "number":
            return self.number(node[1])
        if kind == "char":
            return self.character(node[1])
        if kind == "defined":
            return Value(1 if node[1] in DEFINED_NAMES else 0)
        if kind == "name":
            if WARN_UNDEF and not skip:
                self.diag("warning",
                          '"%s" is not defined, evaluates to 0' % node[1])
            return Value(0)
        if kind == "paren":
            return self.eval(node[1], skip)
        if kind == "unary":
            operand = self.eval(node[2], skip)
            return self.checked(self.unary_op(node[1], operand), skip)
        if kind == "logical":
            op = node[1]
            left = self.eval(node[2], skip)
            decided = (left.bits != 0) == (op == "||")
            right = self.eval(node[3], skip + (1 if decided else 0))
            if op == "||":
                return Value(int(left.bits != 0 or right.bits != 0))
            return Value(int(left.bits != 0 and right.bits != 0))
        if kind == "conditional":
            cond = self.eval(node[1], skip)
            true = cond.bits != 0
            middle = self.eval(node[2], skip + (0 if true else 1))
            last = self.eval(node[3], skip + (1 if true else 0))
            self.promotion(":", middle, last)
            chosen = middle if true else last
            return Value(chosen.bits, middle.unsigned or last.unsigned,
                         chosen.overflowed)
        # binary
        op = node[1]
        left = self.eval(node[2], skip)
        right = self.eval(node[3], skip)
        if op in ("+", "-", "*", "/", "%", "<", ">", "<=", ">=",
                  "&", "|", "^"):
            self.promotion(op, left, right)
        return self.checked(self.binary_op(op, left, right, skip), skip)

    def checked(self, value, skip):
        if value.overflowed and not skip:
            self.diag("pedwarn", "integer overflow in preprocessor expression")
        return value

    def promotion(self, op, left, right):
        if not WARN_SIGN_CHANGE or left.unsigned == right.unsigned:
            return
        if self.negative(left):
            self.diag("warning", 'the left operand of "%s" changes sign when '
                      'promoted' % op)
        elif self.negative(right):
            self.diag("warning", 'the right operand of "%s" changes sign '
                      'when promoted' % op)

    def unary_op(self, op, v):
        if op == "+":
            return Value(v.bits, v.unsigned, False)
        if op == "-":
            bits = (-v.bits) % self.modulus
            return Value(bits, v.unsigned,
                         not v.unsigned and bits == v.bits and bits != 0)
        if op == "~":
            return Value(~v.bits % self.modulus, v.unsigned, False)
        return Value(int(v.bits == 0))

    def wrap(self, exact, unsigned):
        """EXACT reduced to the precision, overflowing when signed and out
        of range."""
        return Value(exact % self.modulus, unsigned,
                     not unsigned and not self.in_range(exact))

    def binary_op(self, op, a, b, skip):
        unsigned = a.unsigned or b.unsigned
        if op == ",":
            if PEDANTIC and (not C99 or not skip):
                self.diag("pedwarn", "comma operator in operand of #if")
            return b
        if op in ("==", "!="):
            return Value(int((a.bits == b.bits) == (op == "==")))
        if op in ("<", ">", "<=", ">="):
            if unsigned:
                x, y = a.bits, b.bits
            else:
                x, y = self.signed(a), self.signed(b)
            result = {"<": x < y, ">": x > y, "<=": x <= y, ">=": x >= y}[op]
            return Value(int(result))
        if op in ("&", "|", "^"):
            bits = {"&": a.bits & b.bits, "|": a.bits | b.bits,
                    "^": a.bits ^ b.bits}[op]
            return Value(bits, unsigned)
        if op in ("<<", ">>"):
            return self.shift_op(op, a, b, skip)
        if unsigned:
            x, y = a.bits, b.bits
        else:
            x, y = self.signed(a), self.signed(b)
        if op == "+":
            return self.wrap(x + y, unsigned)
        if op == "-":
            return self.wrap(x - y, unsigned)
        if op == "*":
            return self.wrap(x * y, unsigned)
        # / and %
        if y == 0:
            if not skip:
                self.diag("error", "division by zero in #if")
                self.events.add("division by zero")
            return a
        quotient = abs(x) // abs(y)
        if (x < 0) != (y < 0):
            quotient = -quotient
        if op == "/":
            return self.wrap(quotient, unsigned)
        return Value((x - quotient * y) % self.modulus, unsigned, False)

    def shift_op(self, op, a, b, skip):
        left = op == "<<"
        count = self.signed(b)
        if count < 0 or count >= self.p:
            if not skip:
                self.events.add("shift count out of range")
        if count < 0:
            count = -count
            left = not left
        if left:
            if count >= self.p:
                return Value(0, a.unsigned, not a.unsigned and a.bits != 0)
            if a.unsigned:
                return Value((a.bits << count) % self.modulus, True, False)
            return self.wrap(self.signed(a) << count, False)
        if count >= self.p:
            return Value(self.modulus - 1 if self.negative(a) else 0,
                         a.unsigned, False)
        return Value((self.signed(a) >> count) % self.modulus, a.unsigned,
                     False)


# ---------------------------------------------------------------------------
# Generation.

class Generator:
    def __init__(self, rng, precision):
        self.rng = rng
        self.p = precision
        p = precision
        self.boundaries = [
            str((1 << (p - 1)) - 1), str(1 << (p - 1)), str((1 << p) - 1),
            hex((1 << (p - 1)) - 1), hex(1 << (p - 1)), hex((1 << p) - 1),
            str((1 << (p - 1)) - 1) + "u", str(1 << 31), str((1 << 32) - 1),
            "0x100000000", "4294967296", str(p - 1), str(p), str(p + 1),
            "0x7fffffff", "0x80000000", "0xffffffffu", "2147483647",
            # products near the sign bit and the width
            str(math.isqrt(1 << (p - 1))), str(math.isqrt(1 << (p - 1)) + 1),
            str(1 << (p // 2)), str(1 << (p // 2 - 1)),
            str((1 << (p // 2)) - 1) + "u",
        ]
        self.chars = [
            "'a'", "'\\0'", "'\\n'", "'\\xff'", "'\\x7f'", "'\\377'",
            "'\\200'", "'ab'", "'\\xff\\xfe'", "'abcd'", "'\\x80\\0\\0\\0'",
            "L'a'", "L'\\xffffffff'", "L'\\x80000000'", "u'\\xffff'",
            "u'a'", "U'\\xffffffff'", "U'b'", "'\\''", "'\\\\'",
        ]
        self.suffixes = ["", "", "", "", "u", "U", "l", "L", "ll", "LL", "ul",
                         "ULL", "lu", "LLu", "uLL"]

    def leaf(self):
        r = self.rng.random()
        if r < 0.35:
            return str(self.rng.randint(0, 10)) + self.rng.choice(self.suffixes)
        if r < 0.6:
            return self.rng.choice(self.boundaries)
        if r < 0.62:
            return self.rng.choice(["0777", "010", "0", "0b1011", "0B11",
                                    "0x1F", "0Xa", "00"])
        if r < 0.75:
            return self.rng.choice(self.chars)
        if r < 0.85:
            return self.rng.choice(UNDEFINED_NAMES)
        if r < 0.97:
            name = self.rng.choice(DEFINED_NAMES + UNDEFINED_NAMES)
            if self.rng.random() < 0.5:
                return "defined " + name
            return "defined ( " + name + " )"
        # rarely a literal beyond the precision
        return str((1 << self.p) + self.rng.randint(0, 1000))

    BINARY = ["+", "-", "*", "/", "%", "<<", ">>", "<", ">", "<=", ">=",
              "==", "!=", "&", "|", "^", "&&", "||"]

    def expr(self, depth):
        if depth <= 0 or self.rng.random() < 0.2:
            return self.leaf()
        r = self.rng.random()
        if r < 0.15:
            op = self.rng.choice(["-", "-", "~", "!", "+"])
            return op + " " + self.operand(depth - 1)
        if r < 0.8:
            op = self.rng.choice(self.BINARY)
            return "%s %s %s" % (self.operand(depth - 1), op,
                                 self.operand(depth - 1))
        if r < 0.93:
            return "%s ? %s : %s" % (self.operand(depth - 1),
                                     self.expr(depth - 1),
                                     self.operand(depth - 1))
        return "%s , %s" % (self.operand(depth - 1), self.operand(depth - 1))

    def operand(self, depth):
        e = self.expr(depth)
        if " " in e and not e.startswith("defined") and self.rng.random() < 0.7:
            return "( " + e + " )"
        return e


def run_expressions(args):
    out = sys.stdout
    for index, run in enumerate(args.run):
        precision, unsigned_char, seed, count = (int(x) for x in run.split(","))
        rng = random.Random(seed)
        gen = Generator(rng, precision)
        made = 0
        while made < count:
            text = gen.expr(rng.randint(1, 5))
            ev = Evaluator(precision, bool(unsigned_char))
            try:
                result = ev.evaluate(text)
            except EvalError:
                continue
            clang = precision == 64 and not ev.events
            if clang and unsigned_char:
                as_int = Evaluator(precision, True, int_chars=True)
                clang = as_int.evaluate(text) == result
            out.write("\t".join([str(index), text, str(int(result)),
                                 str(int(clang))] + ev.diagnostics) + "\n")
            made += 1


def run_literals(args):
    out = sys.stdout
    for p in args.precision:
        literals(random.Random(args.seed * 1000 + p), p, args.count, out)


def literals(rng, p, count, out):
    modulus = 1 << p
    for _ in range(count):
        bits = rng.choice([rng.randint(0, 140), p - 1, p, p + 1, 64, 63, 65])
        value = rng.getrandbits(bits) if bits else 0
        if rng.random() < 0.2 and bits:
            value = (1 << bits) - 1
        base = rng.choice([10, 16, 8, 2])
        if base == 10:
            digits = str(value)
            prefix = ""
        elif base == 16:
            digits = "%x" % value
            if rng.random() < 0.5:
                digits = digits.upper()
            prefix = rng.choice(["0x", "0X"])
        elif base == 8:
            digits = "%o" % value
            prefix = "0"
        else:
            digits = bin(value)[2:]
            prefix = rng.choice(["0b", "0B"])
        if rng.random() < 0.3 and len(digits) > 1:
            # digit separators between some digits
            cut = sorted(rng.sample(range(1, len(digits)),
                                    min(3, len(digits) - 1)))
            pieces = []
            last = 0
            for c in cut:
                pieces.append(digits[last:c])
                last = c
            pieces.append(digits[last:])
            digits = "'".join(pieces)
        suffix = rng.choice(["", "", "u", "l", "ll", "ULL", "lu"])
        spelling = prefix + digits + suffix
        if spelling == "0" + suffix or spelling.startswith("00"):
            spelling = str(value) + suffix
            base = 10
        unsigned = "u" in suffix.lower()
        overflow = value >= modulus
        bits_value = value % modulus
        if not overflow and not unsigned and bits_value >> (p - 1):
            unsigned = True
        out.write("%d\t%s\t%x\t%x\t%d\t%d\n" % (p, spelling, bits_value >> 64,
                                                bits_value & ((1 << 64) - 1),
                                                unsigned, overflow))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("mode", choices=["expressions", "literals",
                                         "evaluate"])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--precision", type=int, action="append")
    parser.add_argument("--run", action="append", default=[])
    parser.add_argument("--unsigned-char", action="store_true")
    parser.add_argument("expression", nargs="?")
    args = parser.parse_args()
    if args.mode == "expressions":
        run_expressions(args)
    elif args.mode == "literals":
        run_literals(args)
    else:
        ev = Evaluator((args.precision or [64])[0], args.unsigned_char)
        print(int(ev.evaluate(args.expression)))
        for d in ev.diagnostics:
            print(d)


if __name__ == "__main__":
    main()
