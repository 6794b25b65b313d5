"""Comparing the answer of talvo with that of the reference.

Rows compare as multisets; where the query's ORDER BY fixes an order, the
sort keys must also come in the same order. Values compare by the kind of
the reference's column: doubles within a relative 1e-9 (sums of doubles
depend on the order of their additions; 1e-6 where they come from an inexact
numeric), integers and numerics by value,
everything else by its text. Numerics follow the deliberate difference
numeric_fixed_scale: any scale, the reference rounded half away from zero to
talvo's scale, and within a millionth for values that passed through a
quotient, average or conversion whose scale the types fix."""

import math
from decimal import ROUND_HALF_UP, Decimal, InvalidOperation, localcontext

# Kinds of result columns by the reference's type oid
FLOAT_TYPES = {700, 701}
NUMERIC_TYPES = {1700}
INTEGER_TYPES = {20, 21, 23}


def kind_of(type_oid):
    if type_oid in FLOAT_TYPES:
        return 'float'
    if type_oid in NUMERIC_TYPES:
        return 'numeric'
    if type_oid in INTEGER_TYPES:
        return 'integer'
    return 'text'


def _decimal(text):
    try:
        value = Decimal(text)
    except InvalidOperation:
        return None
    return value if value.is_finite() else None


def same_value(reference, actual, kind, inexact=False):
    """Do two values (texts, None for NULL) of a column agree?"""
    if reference is None or actual is None:
        return reference is None and actual is None
    if reference == actual:
        return True
    if kind == 'float':
        try:
            a, b = float(reference), float(actual)
        except ValueError:
            return False
        # A double made from a numeric quotient or average carries its fixed scale
        relative, absolute = (1e-6, 1e-6) if inexact else (1e-9, 1e-12)
        return (math.isnan(a) and math.isnan(b)) or math.isclose(a, b, rel_tol=relative, abs_tol=absolute)
    if kind in ('numeric', 'integer'):
        a, b = _decimal(reference), _decimal(actual)
        if a is None or b is None:
            return False
        if a == b:
            return True
        if kind == 'numeric':
            scale = max(0, -b.as_tuple().exponent)
            # Enough digits for the reference's integral part at talvo's scale
            with localcontext() as context:
                context.prec = max(context.prec, a.adjusted() + scale + 2)
                if a.quantize(Decimal(1).scaleb(-scale), rounding=ROUND_HALF_UP) == b:
                    return True
            if inexact and abs(a - b) <= Decimal('1e-6') * max(Decimal(1), abs(a)):
                return True
        return False
    return False


def same_row(reference, actual, kinds, inexact):
    return len(reference) == len(actual) and all(
        same_value(r, a, k, x) for r, a, k, x in zip(reference, actual, kinds, inexact))


def _sort_key(row, kinds):
    """A key that sorts agreeing rows of both answers alike, but for values
    close to the rounding of the key."""
    key = []
    for value, kind in zip(row, kinds):
        if value is None:
            key.append((0, 0, ''))
        elif kind in ('float', 'numeric', 'integer'):
            try:
                number = float(value)
                key.append((1, 0 if math.isnan(number) else float('%.6g' % number), ''))
            except ValueError:
                key.append((2, 0, value))
        else:
            key.append((2, 0, value))
    return key


def _show(rows, limit=8):
    lines = ['    ' + ' | '.join('NULL' if v is None else repr(v) for v in row) for row in rows[:limit]]
    if len(rows) > limit:
        lines.append('    ... %d rows in all' % len(rows))
    return '\n'.join(lines) if lines else '    (no rows)'


def difference(reference, actual, kinds, inexact, order=()):
    """How the actual rows differ from the reference's (lists of tuples of
    texts or None), or None when they agree. order holds the output
    positions (0-based) that the query's ORDER BY sorts by."""
    if reference and actual and len(reference[0]) != len(actual[0]):
        return 'talvo answers %d columns, the reference %d' % (len(actual[0]), len(reference[0]))
    if len(reference) != len(actual):
        return 'talvo answers %d rows, the reference %d\n  reference:\n%s\n  talvo:\n%s' % (
            len(actual), len(reference), _show(reference), _show(actual))
    ref_sorted = sorted(reference, key=lambda r: _sort_key(r, kinds))
    act_sorted = sorted(actual, key=lambda r: _sort_key(r, kinds))
    if not all(same_row(r, a, kinds, inexact) for r, a in zip(ref_sorted, act_sorted)):
        unmatched = _unmatched(ref_sorted, act_sorted, kinds, inexact)
        if unmatched:
            missing, extra = unmatched
            return 'the rows differ\n  only in the reference:\n%s\n  only in talvo:\n%s' % (_show(missing), _show(extra))
    if order:
        def keys(rows):
            return [tuple(row[i] for i in order) for row in rows]
        key_kinds = [kinds[i] for i in order]
        key_inexact = [inexact[i] for i in order]
        for i, (r, a) in enumerate(zip(keys(reference), keys(actual))):
            if not same_row(r, a, key_kinds, key_inexact):
                return 'the order differs at row %d\n  reference:\n%s\n  talvo:\n%s' % (
                    i + 1, _show(reference[max(0, i - 2):i + 3]), _show(actual[max(0, i - 2):i + 3]))
    return None


def _unmatched(reference, actual, kinds, inexact):
    """The rows of each answer that no row of the other matches, pairing
    greedily; None when every row finds a partner."""
    left = list(actual)
    missing = []
    for row in reference:
        for i, candidate in enumerate(left):
            if same_row(row, candidate, kinds, inexact):
                del left[i]
                break
        else:
            missing.append(row)
    return (missing, left) if missing or left else None
