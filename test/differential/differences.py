"""Where the answers of talvo and PostgreSQL 15 may differ, in one place.

DELIBERATE holds the rules by which talvo answers differently on purpose:
the generator never writes a query of such a shape (GENERATOR), or the
comparison accepts talvo's form of the same value (COMPARISON). KNOWN_FAULTS
holds faults that are being mended elsewhere: the generator leaves their
shapes out until the mend is in, and --include-known-faults writes them
again. Every entry is named by the generator where it decides."""

GENERATOR = 'the generator writes no query of this shape'
COMPARISON = 'the comparison accepts the value in talvo\'s form'


class Difference:
    def __init__(self, shape, reason, handling):
        self.shape = shape
        self.reason = reason
        self.handling = handling


DELIBERATE = {
    'numeric_fixed_scale': Difference(
        'a numeric result printed at another scale, or a quotient, average or '
        'conversion rounded to a fixed scale before the operations that follow it',
        'numeric values carry a fixed scale from their types: a quotient or an '
        'average gets a scale of its own where PostgreSQL\'s is open-ended',
        COMPARISON + ': equal values at any scale; the reference rounded to '
        'talvo\'s scale; within a millionth for results that pass through a quotient'),
    'numeric_scale_truncation': Difference(
        'a numeric cast to a type of smaller scale',
        'lowering the scale of a numeric truncates where PostgreSQL rounds',
        GENERATOR + ': numerics are cast to integers or to unconstrained numeric only'),
    'sum_of_integer': Difference(
        'the type of sum over integer columns',
        'sum keeps an integer type where PostgreSQL widens to bigint or numeric',
        COMPARISON + ': integer and numeric columns are compared by value'),
    'double_to_integer_cast': Difference(
        'a cast from double precision to an integer type or a numeric of fixed scale',
        'the conversion truncates toward zero where PostgreSQL rounds to nearest',
        GENERATOR),
    'like_default_escape': Difference(
        'a backslash in a LIKE pattern without an ESCAPE clause',
        'LIKE has no default escape character: a backslash matches itself',
        GENERATOR + ': patterns hold no backslash'),
    'date_difference_interval': Difference(
        'date - date and differences with a timestamptz',
        'date - date is an interval where PostgreSQL gives an integer, and '
        'a difference with a timestamptz keeps its hours where PostgreSQL carries whole days',
        GENERATOR),
    'round_double_half_away': Difference(
        'round of a double precision value',
        'rounding goes half away from zero where PostgreSQL rounds a double half to even',
        GENERATOR),
    'numeric_text': Difference(
        'a numeric value cast to text',
        'a numeric prints at the fixed scale of its type, where PostgreSQL prints the scale the value carries '
        '(which sums, products, unions and grouping may change)',
        GENERATOR),
    'double_text': Difference(
        'a double precision value cast to text',
        'doubles print in the fewest digits that read back to them, as in PostgreSQL by '
        'default; a text made from a sum of doubles may differ in its last digit with the '
        'order of the additions',
        GENERATOR),
    'interval_output': Difference(
        'an interval in a result',
        'intervals print in the SQL standard style by default',
        GENERATOR + ': intervals are only operands of date and timestamp arithmetic'),
    'date_trunc_of_date': Difference(
        'date_trunc of a date',
        'date_trunc of a date is a timestamp where PostgreSQL gives a timestamp with time zone',
        GENERATOR + ': date_trunc takes timestamps only'),
    'split_part_past_end': Difference(
        'split_part of a field past the last delimiter',
        'split_part gives NULL where the text has fewer fields, where PostgreSQL gives the empty string',
        GENERATOR + ': split_part takes the first field only'),
    'ascii_of_empty_text': Difference(
        'ascii of the empty text',
        'ascii of the empty text fails (42601) where PostgreSQL answers 0',
        GENERATOR + ': the argument of ascii gets a blank appended'),
    'width_bucket_upper_bound': Difference(
        'width_bucket of an operand equal to the upper bound',
        'the upper bound falls into the last bucket, where PostgreSQL counts it past the range (count + 1)',
        GENERATOR + ': the upper bound is not an integer, the operands are'),
    'unicode_case': Difference(
        'case mapping of letters outside ASCII',
        'upper and lower map every letter where the reference cluster\'s C locale maps ASCII only',
        GENERATOR + ': the tables and literals hold ASCII text only'),
    'grouping_set_expression_key': Difference(
        'a grouping key that is an expression under ROLLUP, CUBE or GROUPING SETS',
        'PostgreSQL 15 reads such a key from an input row in the sets that leave it out, '
        'where it is NULL: a key that folds to a constant or to one column (COALESCE(1, x), '
        'true AND x), and HAVING over a key that is a conjunction (HAVING (x AND x)); talvo gives the NULL',
        GENERATOR + ': grouping sets group by plain columns only'),
}

# Faults mended on other branches, each named by the shape the generator
# leaves out until the mend is in: none at present
KNOWN_FAULTS = {}

# Names of the known faults whose shapes the generator writes anyway
_included_faults = set()


def include_known_faults(names=None):
    """Lets the generator write the shapes of the named known faults (all of
    them without names)."""
    _included_faults.update(KNOWN_FAULTS if names is None else names)


def avoided(name):
    """Does the generator leave out the shape of this difference or fault?"""
    if name in DELIBERATE:
        return DELIBERATE[name].handling.startswith(GENERATOR)
    if name in KNOWN_FAULTS:
        return name not in _included_faults
    raise KeyError('no difference named ' + name)


def describe():
    """The lists as text, for the reports of the runs."""
    lines = ['Deliberate differences:']
    for name, difference in DELIBERATE.items():
        lines.append('  %s: %s. %s; %s.' % (name, difference.shape, difference.reason, difference.handling))
    lines.append('Known faults left out:' if any(avoided(n) for n in KNOWN_FAULTS) else 'Known faults: none left out')
    for name, difference in KNOWN_FAULTS.items():
        if avoided(name):
            lines.append('  %s: %s: %s.' % (name, difference.shape, difference.reason))
    return '\n'.join(lines)
