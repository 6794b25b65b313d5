"""Random queries over a small schema with NULLs in every column.

A query is a tree of nodes (expressions, SELECT blocks, set operations and
FROM items) that renders to SQL text. The same seed and number give the same
tree. Shapes: joins of every kind (also LATERAL, USING and NATURAL), derived
tables, VALUES, common table expressions, correlated subqueries (scalar, IN,
EXISTS, ANY and ALL), grouping with GROUPING SETS, ROLLUP and CUBE, HAVING,
aggregates with DISTINCT and FILTER, window functions with frames, set
operations, DISTINCT, ORDER BY with LIMIT and OFFSET, CASE, NULLIF,
COALESCE, casts, and string and date functions.

Every query has one answer: an ORDER BY that a LIMIT, a window function or a
scalar subquery depends on sorts by every column in reach, so that only rows
equal in every column can swap. `reductions` yields the smaller trees that a
failing query is reduced through."""

import copy
import random

from differences import avoided

SMALLINT, INT, BIGINT, NUMERIC, FLOAT = 'smallint', 'integer', 'bigint', 'numeric', 'double precision'
TEXT, BOOL, DATE, TIMESTAMP = 'text', 'boolean', 'date', 'timestamp'
INTEGERS = (SMALLINT, INT, BIGINT)
NUMBERS = INTEGERS + (NUMERIC, FLOAT)
ORDERED = NUMBERS + (TEXT, DATE, TIMESTAMP, BOOL)
TYPES = NUMBERS + (TEXT, BOOL, DATE, TIMESTAMP)
INTERVAL = 'interval'  # operands of date and timestamp arithmetic only

# The tables: (name, generator type, declared type) per column, then the rows.
# Every column holds a NULL somewhere; ta has a row of NULLs but for its key.
TABLES = {
    'ta': ([('id', INT, 'integer'), ('k', INT, 'integer'), ('b', BIGINT, 'bigint'), ('s', SMALLINT, 'smallint'),
            ('f', FLOAT, 'double precision'), ('n', NUMERIC, 'numeric(12,2)'), ('t', TEXT, 'text'), ('d', DATE, 'date'),
            ('ts', TIMESTAMP, 'timestamp'), ('bo', BOOL, 'boolean')],
           [(1, 1, 10, 3, 0.625, '1.50', 'b_c', '2020-02-29', '2020-02-29 10:30:00', True),
            (2, 1, -20, None, -27.125, '-2.25', 'abc', '2019-12-31', '2020-01-01 00:00:00', False),
            (3, 2, None, 5, 2.5, None, 'x%y', '2021-01-31', None, None),
            (4, None, 40, -4, None, '3.00', None, None, '2019-06-15 23:59:59', True),
            (5, 3, 7, 0, 0.0, '0.00', '', '2020-03-01', '2020-03-01 12:00:00', False),
            (6, 2, 10, 3, 100.25, '99.99', 'ABC', '2020-01-31', '2020-01-31 08:15:00', True),
            (None, 4, 1000000, 2, -0.5, '12.34', 'a b', '2020-12-31', '2020-12-31 23:00:00', None),
            (8, 1, None, None, 1000.5, '-0.01', 'b_c', '2020-02-29', None, False),
            (9, None, None, None, None, None, None, None, None, None)]),
    'tb': ([('id', INT, 'integer'), ('k', INT, 'integer'), ('n', NUMERIC, 'numeric(8,3)'), ('t', TEXT, 'text'),
            ('d', DATE, 'date'), ('f', FLOAT, 'double precision')],
           [(1, 1, '0.125', 'abc', '2020-02-29', 1.5),
            (2, 2, '-3.500', 'ab', '2020-03-01', None),
            (3, None, '1.000', 'b_c', None, -2.25),
            (4, 3, None, None, '2019-12-31', 0.625),
            (5, 5, '2.750', 'zz', '2021-01-31', 2.5),
            (None, 2, '10.000', '%', '2020-06-15', 0.0),
            (7, 1, '-0.001', 'ABC', None, None)]),
    'tc': ([('id', INT, 'integer'), ('k', SMALLINT, 'smallint'), ('t', TEXT, 'varchar(10)'), ('b', BIGINT, 'bigint'),
            ('bo', BOOL, 'boolean')],
           [(1, 1, 'abc', 10, True),
            (2, None, 'x%y', None, False),
            (3, 2, None, -20, None),
            (None, 3, 'B', 40, True),
            (5, 2, 'ab', 10, False)]),
    'td': ([('k', INT, 'integer'), ('n', NUMERIC, 'numeric(12,2)'), ('ts', TIMESTAMP, 'timestamp'), ('t', TEXT, 'text')],
           [(1, '1.50', '2020-02-29 10:30:00', 'abc'),
            (None, None, None, None),
            (7, '-2.25', '2020-03-01 00:00:00', 'a b')]),
    'te': ([('k', INT, 'integer'), ('t', TEXT, 'text')], []),
}


def _value_text(value, declared):
    if value is None:
        return 'NULL'
    if isinstance(value, bool):
        return 'true' if value else 'false'
    if isinstance(value, (int, float)):
        return repr(value)
    return "'%s'" % value.replace("'", "''")


def schema_statements():
    """The statements that create and fill the tables."""
    statements = []
    for name, (columns, rows) in TABLES.items():
        statements.append('CREATE TABLE %s (%s)' % (name, ', '.join('%s %s' % (c, declared) for c, _, declared in columns)))
        if rows:
            statements.append('INSERT INTO %s VALUES %s' % (name, ', '.join(
                '(%s)' % ', '.join(_value_text(v, c[2]) for v, c in zip(row, columns)) for row in rows)))
    return statements


# Literals of each type; a NULL of the type is written as a cast
LITERALS = {
    SMALLINT: ['CAST(0 AS smallint)', 'CAST(2 AS smallint)', 'CAST(-3 AS smallint)'],
    INT: ['0', '1', '2', '3', '5', '10', '(-1)', '100'],
    BIGINT: ['CAST(1 AS bigint)', 'CAST(10 AS bigint)', 'CAST(-7 AS bigint)', 'CAST(1000000 AS bigint)'],
    NUMERIC: ['1.50', '0.25', '(-2.5)', '0.00', '3.0', '10.125', '99.99'],
    FLOAT: ['CAST(0.5 AS double precision)', 'CAST(-2.25 AS double precision)', 'CAST(100 AS double precision)',
            'CAST(0 AS double precision)'],
    TEXT: ["'abc'", "'b_c'", "''", "'ABC'", "'x%y'", "'a'", "'zz'", "'a b'"],
    BOOL: ['true', 'false'],
    DATE: ["DATE '2020-02-29'", "DATE '2019-12-31'", "DATE '2020-03-01'", "DATE '2021-01-31'"],
    TIMESTAMP: ["TIMESTAMP '2020-02-29 10:30:00'", "TIMESTAMP '2020-01-01 00:00:00'", "TIMESTAMP '2020-03-01 12:00:00'"],
}
LIKE_PATTERNS = ['a%', '%b%', '_b%', '%c', 'A%', '%', '', 'x_y', '%\\_%', 'b_c', '%#_%', '%#%%']
INTERVALS = ["INTERVAL '1 day'", "INTERVAL '2 hours'", "INTERVAL '1 month'", "INTERVAL '-3 days'",
             "INTERVAL '1 year 2 months'", "INTERVAL '90 minutes'"]
EXTRACT_FIELDS = ['YEAR', 'MONTH', 'DAY', 'DOW', 'DOY', 'QUARTER']
TRUNC_FIELDS = ['year', 'quarter', 'month', 'week', 'day', 'hour']


def render(part):
    return part if isinstance(part, str) else part.render()


class Node:
    """A node of a query tree; CHILDREN names the attributes that hold the
    nodes below it (a node or a list of them)."""
    CHILDREN = ()


class Expr(Node):
    """An expression of a type: a template whose {} take the arguments
    (expressions, queries or plain texts). An inexact expression passes
    through a quotient, average or conversion whose digits the types fix;
    a constant one reads no column."""
    CHILDREN = ('args',)

    def __init__(self, type, template, *args, inexact=False, constant=None, aggregated=False):
        self.type = type
        self.template = template
        self.args = list(args)
        self.inexact = inexact or any(getattr(a, 'inexact', False) for a in self.args)
        self.constant = constant if constant is not None else all(isinstance(a, Expr) and a.constant for a in self.args)
        self.aggregated = aggregated or any(getattr(a, 'aggregated', False) for a in self.args)

    def render(self):
        return self.template.format(*(render(a) for a in self.args))


class Column:
    """A column in reach: its SQL text, type and exactness; a grouping key
    that is an expression is not plain (a subquery cannot read it)."""

    def __init__(self, text, type, inexact=False, plain=True):
        self.text = text
        self.type = type
        self.inexact = inexact
        self.plain = plain

    def expr(self):
        return Expr(self.type, self.text, inexact=self.inexact, constant=False)


class Cte(Node):
    """A common table expression; its columns are c0, c1, ..."""
    CHILDREN = ('query',)

    def __init__(self, name, query):
        self.name, self.query = name, query

    def render(self):
        return '%s AS (%s)' % (self.name, render(self.query))


class Select(Node):
    """A SELECT block. group is None, 'GROUP BY', 'ROLLUP', 'CUBE' or
    'GROUPING SETS' over keys (sets: lists of positions in keys); order
    holds (key, descending, nulls first) with keys as output positions
    (int) or expressions."""
    CHILDREN = ('with_', 'items', 'from_', 'where', 'keys', 'having')

    def __init__(self):
        self.with_ = []
        self.distinct = False
        self.items = []
        self.from_ = []
        self.where = None
        self.group = None
        self.keys = []
        self.sets = []
        self.having = None
        self.order = []
        self.limit = None
        self.offset = None

    def columns(self):
        return [(e.type, e.inexact) for e in self.items]

    def render(self):
        text = ''
        if self.with_:
            text += 'WITH ' + ', '.join(render(c) for c in self.with_) + ' '
        text += 'SELECT ' + ('DISTINCT ' if self.distinct else '')
        text += ', '.join('%s AS c%d' % (render(e), i) for i, e in enumerate(self.items))
        if self.from_:
            text += ' FROM ' + ', '.join(render(f) for f in self.from_)
        if self.where is not None:
            text += ' WHERE ' + render(self.where)
        keys = [render(k) for k in self.keys]
        if self.group == 'GROUP BY':
            text += ' GROUP BY ' + ', '.join(keys)
        elif self.group == 'GROUPING SETS':
            text += ' GROUP BY GROUPING SETS (%s)' % ', '.join('(%s)' % ', '.join(keys[i] for i in s) for s in self.sets)
        elif self.group is not None:
            text += ' GROUP BY %s (%s)' % (self.group, ', '.join(keys))
        if self.having is not None:
            text += ' HAVING ' + render(self.having)
        return text + render_order(self.order, self.limit, self.offset)


def render_order(order, limit, offset):
    text = ''
    if order:
        text += ' ORDER BY ' + ', '.join(
            '%s%s%s' % (key if isinstance(key, int) else render(key), ' DESC' if descending else '',
                        '' if nulls is None else (' NULLS FIRST' if nulls else ' NULLS LAST'))
            for key, descending, nulls in order)
    if limit is not None:
        text += ' LIMIT %d' % limit
    if offset is not None:
        text += ' OFFSET %d' % offset
    return text


class SetOp(Node):
    """Two queries of the same column types combined."""
    CHILDREN = ('left', 'right')

    def __init__(self, left, op, right):
        self.left, self.op, self.right = left, op, right
        self.with_ = []
        self.order = []
        self.limit = None
        self.offset = None

    def columns(self):
        return [(t, a or b) for (t, a), (_, b) in zip(self.left.columns(), self.right.columns())]

    def render(self):
        def side(q):
            return '(%s)' % render(q) if isinstance(q, SetOp) or q.order or q.limit is not None or q.with_ else render(q)
        return '%s %s %s' % (side(self.left), self.op, side(self.right)) + render_order(self.order, self.limit, self.offset)


class TableRef(Node):
    def __init__(self, name, alias):
        self.name, self.alias = name, alias

    def render(self):
        return '%s AS %s' % (self.name, self.alias)


class Derived(Node):
    """A derived table; its columns are c0, c1, ..."""
    CHILDREN = ('query',)

    def __init__(self, query, alias, lateral=False):
        self.query, self.alias, self.lateral = query, alias, lateral

    def render(self):
        return '%s(%s) AS %s' % ('LATERAL ' if self.lateral else '', render(self.query), self.alias)


class Join(Node):
    """left kind JOIN right, with ON condition, USING columns, or neither."""
    CHILDREN = ('left', 'right', 'condition')

    def __init__(self, left, kind, right, condition=None, using=None):
        self.left, self.kind, self.right, self.condition, self.using = left, kind, right, condition, using

    def render(self):
        text = '%s %s %s' % (render(self.left), self.kind, render(self.right))
        if self.condition is not None:
            text += ' ON ' + render(self.condition)
        elif self.using:
            text += ' USING (%s)' % ', '.join(self.using)
        return text


class Context:
    """What an expression may use: scope holds the columns in reach (in a
    grouped block the grouping keys), aggregates the columns an aggregate may
    read (None outside grouped blocks), outer the columns of enclosing blocks,
    ctes the common table expressions in reach, window whether window
    functions may appear (then a list, shared by the block's select list, of
    those whose answer depends on the order of peers), condition whether the
    expression is (part of) a condition."""

    def __init__(self, scope, outer, aggregates=None, window=None, condition=False, ctes=()):
        self.scope = scope
        self.outer = outer
        self.aggregates = aggregates
        self.window = window
        self.condition = condition
        self.ctes = ctes

    def but(self, **changes):
        other = copy.copy(self)
        for key, value in changes.items():
            setattr(other, key, value)
        return other


class Generator:
    """Writes the query of one seed and number."""

    def __init__(self, seed, number):
        self.rng = random.Random('%s:%s' % (seed, number))
        self.aliases = 0

    def chance(self, p):
        return self.rng.random() < p

    def pick(self, items):
        return self.rng.choice(items)

    def alias(self, prefix='a'):
        self.aliases += 1
        return '%s%d' % (prefix, self.aliases)

    def signature(self, most=4):
        return [self.pick(TYPES) for _ in range(self.rng.randint(1, most))]

    # -- queries ----------------------------------------------------------

    def query(self):
        """The top-level query, perhaps ordered by output positions; a LIMIT
        or OFFSET comes with an order by every position."""
        types = self.signature()
        q = self.block(types, [], (), 2, top=True)
        n = len(types)
        if self.chance(0.45):
            nulls = [None, None, True, False]
            if self.chance(0.3):
                q.order = [(i + 1, self.chance(0.3), self.pick(nulls)) for i in self.rng.sample(range(n), n)]
                q.limit = self.rng.randint(0, 5)
                if self.chance(0.4):
                    q.offset = self.rng.randint(0, 3)
            else:
                q.order = [(i + 1, self.chance(0.3), self.pick(nulls)) for i in self.rng.sample(range(n), self.rng.randint(1, n))]
        return q

    def block(self, types, outer, ctes, depth, top=False):
        """A query with the column types: a SELECT, or a set operation."""
        if depth > 0 and self.chance(0.15):
            op = self.pick(['UNION', 'UNION ALL', 'INTERSECT', 'INTERSECT ALL', 'EXCEPT', 'EXCEPT ALL'])
            return SetOp(self.block(types, outer, ctes, depth - 1), op, self.block(types, outer, ctes, depth - 1))
        return self.select(types, outer, ctes, depth, top)

    def select(self, types, outer, ctes, depth, top=False):
        q = Select()
        if depth > 0 and self.chance(0.2 if top else 0.08):
            for _ in range(self.rng.randint(1, 2)):
                q.with_.append(Cte(self.alias('w'), self.block(self.signature(3), outer, ctes, depth - 1)))
                ctes = ctes + (q.with_[-1],)
        q.from_, scope = self.from_clause(outer, ctes, depth)
        ctx = Context(scope, outer, ctes=ctes)
        if self.chance(0.55):
            q.where = self.expr(ctx.but(condition=True), BOOL, 2, depth)
        shape = self.rng.random()
        if shape < 0.28 and scope:
            self.grouped(q, ctx, types, depth)
        elif shape < 0.36:
            # Aggregates without grouping: one row
            agg = ctx.but(scope=[], aggregates=scope)
            q.items = [self.expr(agg, t, 2, depth, want_aggregate=True) for t in types]
            if self.chance(0.2):
                q.having = self.expr(agg.but(condition=True), BOOL, 1, depth)
        else:
            items = ctx.but(window=[])
            q.items = [self.expr(items, t, 2, depth) for t in types]
            q.distinct = self.chance(0.1)
        return q

    def grouped(self, q, ctx, types, depth):
        keys = []
        for _ in range(self.rng.randint(1, 3)):
            if self.chance(0.75):
                key = self.pick(ctx.scope).expr()
            else:
                key = self.expr(ctx, self.pick(TYPES), 1, 0)
            # A constant key would be read as an output position, or group nothing
            if not key.constant and key.render() not in [k.render() for k in keys]:
                keys.append(key)
        if not keys:
            keys.append(self.pick(ctx.scope).expr())
        q.keys = keys
        kind = self.rng.random()
        grouping = list(range(len(keys)))
        if kind < 0.55:
            q.group = 'GROUP BY'
        elif kind < 0.7:
            q.group = 'ROLLUP'
        elif kind < 0.8:
            q.group = 'CUBE'
        else:
            q.group = 'GROUPING SETS'
        plain = [c.text for c in ctx.scope]
        if q.group != 'GROUP BY' and avoided('grouping_set_expression_key'):
            keys = [k for k in keys if k.render() in plain] or [self.pick(ctx.scope).expr()]
            q.keys = keys
            grouping = list(range(len(keys)))
        if q.group == 'GROUPING SETS':
            q.sets = [[i for i in range(len(keys)) if self.chance(0.5)] for _ in range(self.rng.randint(1, 3))]
            # A key in no set is no grouping key
            grouping = sorted(set(i for s in q.sets for i in s))
        inner = ctx.but(scope=[Column(keys[i].render(), keys[i].type, keys[i].inexact, keys[i].render() in plain) for i in grouping],
                        aggregates=ctx.scope)
        q.items = [self.expr(inner, t, 2, depth) for t in types]
        if self.chance(0.3):
            q.having = self.expr(inner.but(condition=True), BOOL, 2, depth)
        q.distinct = self.chance(0.05)

    # -- FROM -------------------------------------------------------------

    def from_clause(self, outer, ctes, depth):
        """The FROM items and the columns they bring into reach. A join's
        condition reads the item it extends (JOIN binds before the comma)."""
        r = self.rng.random()
        count = 0 if r < 0.04 else 1 if r < 0.5 else 2 if r < 0.88 else 3
        if count == 0:
            return [], []
        item, scope = self.from_item(outer, ctes, depth)
        items, scopes = [item], [scope]
        for _ in range(count - 1):
            kind = self.pick(['JOIN', 'LEFT JOIN', 'RIGHT JOIN', 'FULL JOIN', 'CROSS JOIN', ',', 'USING', 'NATURAL', 'LATERAL'])
            if kind == 'LATERAL' and depth > 0:
                kind = self.pick([',', 'CROSS JOIN', 'JOIN', 'LEFT JOIN'])
                reach = sum(scopes, []) if kind == ',' else scopes[-1]
                right = Derived(self.block(self.signature(3), outer + reach, ctes, depth - 1), self.alias(), lateral=True)
                right_scope = self.derived_scope(right)
            else:
                if kind == 'LATERAL':
                    kind = 'JOIN'
                right, right_scope = self.from_item(outer, ctes, depth)
            if kind == ',':
                items.append(right)
                scopes.append(right_scope)
                continue
            if kind == 'NATURAL':
                join = Join(items[-1], self.pick(['NATURAL JOIN', 'NATURAL LEFT JOIN', 'NATURAL FULL JOIN']), right)
                if not self.natural_ok(join):
                    join = Join(items[-1], 'CROSS JOIN', right)
            elif kind == 'USING':
                common = self.using_columns(items[-1], right)
                if common:
                    join = Join(items[-1], self.pick(['JOIN', 'LEFT JOIN', 'RIGHT JOIN', 'FULL JOIN']), right, using=[self.pick(common)])
                else:
                    join = Join(items[-1], 'CROSS JOIN', right)
            elif kind == 'CROSS JOIN':
                join = Join(items[-1], kind, right)
            else:
                join = Join(items[-1], kind, right, self.join_condition(kind, scopes[-1], right_scope, outer, ctes, depth))
            items[-1] = join
            scopes[-1] = scopes[-1] + right_scope
        return items, sum(scopes, [])

    def from_item(self, outer, ctes, depth):
        r = self.rng.random()
        if ctes and r < 0.3:
            cte = self.pick(list(ctes))
            alias = self.alias()
            return TableRef(cte.name, alias), [Column('%s.c%d' % (alias, i), t, x) for i, (t, x) in enumerate(cte.query.columns())]
        if depth > 0 and r < 0.45:
            query = self.block(self.signature(3), outer, ctes, depth - 1)
            if isinstance(query, Select) and self.chance(0.2):
                query.order = [(i + 1, self.chance(0.3), None) for i in range(len(query.items))]
                query.limit = self.rng.randint(1, 4)
            item = Derived(query, self.alias())
            return item, self.derived_scope(item)
        if r < 0.5:
            return self.values_item()
        if r < 0.53:
            alias = self.alias()
            return ('generate_series(%d, %d) AS %s(c0)' % (self.rng.randint(-1, 1), self.rng.randint(1, 4), alias),
                    [Column(alias + '.c0', INT)])
        name = self.pick(['ta', 'ta', 'tb', 'tb', 'tc', 'td', 'te'])
        alias = self.alias()
        return TableRef(name, alias), [Column('%s.%s' % (alias, c), t) for c, t, _ in TABLES[name][0]]

    def values_item(self):
        types = self.signature(3)
        alias = self.alias()
        rows = []
        for r in range(self.rng.randint(1, 4)):
            # The first row's values are typed so that the columns get the types
            rows.append('(%s)' % ', '.join(
                ('CAST(%s AS %s)' % (self.pick(LITERALS[t]), t)) if r == 0 else
                ('NULL' if self.chance(0.25) else self.pick(LITERALS[t])) for t in types))
        names = ', '.join('c%d' % i for i in range(len(types)))
        return ('(VALUES %s) AS %s(%s)' % (', '.join(rows), alias, names),
                [Column('%s.c%d' % (alias, i), t) for i, t in enumerate(types)])

    def derived_scope(self, item):
        return [Column('%s.c%d' % (item.alias, i), t, x) for i, (t, x) in enumerate(item.query.columns())]

    def item_columns(self, item):
        """The names and types of the columns of a FROM item, for USING and
        NATURAL; None where they are not known by name."""
        if isinstance(item, TableRef) and item.name in TABLES:
            return {c: t for c, t, _ in TABLES[item.name][0]}
        if isinstance(item, Join) and item.kind == 'CROSS JOIN':
            left, right = self.item_columns(item.left), self.item_columns(item.right)
            if left is not None and right is not None and not set(left) & set(right):
                return {**left, **right}
        return None

    def using_columns(self, left, right):
        lc, rc = self.item_columns(left), self.item_columns(right)
        if lc is None or rc is None:
            return []
        return sorted(c for c in set(lc) & set(rc) if comparable(lc[c], rc[c]))

    def natural_ok(self, join):
        lc, rc = self.item_columns(join.left), self.item_columns(join.right)
        return lc is not None and rc is not None and all(comparable(lc[c], rc[c]) for c in set(lc) & set(rc))

    def join_condition(self, kind, left, right, outer, ctes, depth):
        """An ON condition: equalities between the sides, and but for FULL
        joins (which need equalities alone) other conditions too, reading
        the enclosing blocks where the join allows it."""
        pairs = [(a, b) for a in left for b in right if comparable(a.type, b.type)]
        conjuncts = []
        for _ in range(self.rng.randint(1, 2) if pairs else 0):
            a, b = self.pick(pairs)
            conjuncts.append(Expr(BOOL, '{} = {}', a.expr(), b.expr()))
        if kind != 'FULL JOIN' and (not conjuncts or self.chance(0.4)):
            ctx = Context(left + right, outer, condition=True, ctes=ctes)
            conjuncts.append(self.expr(ctx, BOOL, 2, depth - 1))
        if not conjuncts:
            return Expr(BOOL, 'true')
        return conjuncts[0] if len(conjuncts) == 1 else Expr(BOOL, '({} AND {})', *conjuncts)

    # -- expressions ------------------------------------------------------

    def expr(self, ctx, type, budget, depth, want_aggregate=False):
        """An expression of the type. budget bounds the nesting of
        operators, depth that of subqueries. want_aggregate asks for an
        aggregate where the context has no columns of its own."""
        if want_aggregate and ctx.aggregates is not None and self.chance(0.85):
            made = self.aggregate(ctx, type)
            if made is not None:
                if budget > 0 and type in NUMBERS and type != FLOAT and self.chance(0.3):
                    return Expr(type, '({} + {})', made, self.expr(ctx, type, budget - 1, depth))
                return made
        if budget <= 0 or self.chance(0.35):
            return self.leaf(ctx, type)
        for _ in range(20):
            production = self.pick(PRODUCTIONS[type] if self.chance(0.65) else COMMON)
            made = production(self, ctx, type, budget - 1, depth)
            if made is not None:
                return made
        return self.leaf(ctx, type)

    def leaf(self, ctx, type):
        if type == BOOL and not any(c.type == BOOL for c in ctx.scope) and ctx.scope and self.chance(0.8):
            # A condition on a column: literal truth values make dull queries
            column = self.pick(ctx.scope)
            if self.chance(0.2):
                return Expr(BOOL, self.pick(['({} IS NULL)', '({} IS NOT NULL)']), column.expr())
            return Expr(BOOL, '({} %s {})' % self.pick(['=', '<>', '<', '<=', '>', '>=']), column.expr(), self.literal(column.type))
        columns = [c for c in ctx.scope if c.type == type]
        outer = [c for c in ctx.outer if c.type == type]
        r = self.rng.random()
        if outer and r < 0.25:
            return self.pick(outer).expr()
        if columns and r < 0.85:
            return self.pick(columns).expr()
        if ctx.aggregates is not None and not ctx.scope and self.chance(0.6):
            made = self.aggregate(ctx, type)
            if made is not None:
                return made
        return self.literal(type)

    def literal(self, type):
        if self.chance(0.08):
            return Expr(type, 'CAST(NULL AS %s)' % type)
        return Expr(type, self.pick(LITERALS[type]))

    # Productions: (generator, context, type, budget, depth) -> Expr or None

    def arithmetic(self, ctx, type, budget, depth):
        if type not in NUMBERS:
            return None
        op = self.pick(['+', '-', '*', '/', '%'] if type in INTEGERS else ['+', '-', '*', '/'])
        left_type = right_type = type
        if type == BIGINT and self.chance(0.4):
            right_type = self.pick([INT, SMALLINT])
        elif type == INT and self.chance(0.3):
            right_type = SMALLINT
        elif type == NUMERIC and self.chance(0.5):
            right_type = self.pick(INTEGERS)
        elif type == FLOAT and self.chance(0.4):
            right_type = self.pick([INT, NUMERIC])
        if self.chance(0.5):
            left_type, right_type = right_type, left_type
        left = self.expr(ctx, left_type, budget, depth)
        right = self.expr(ctx, right_type, budget, depth)
        if op in ('/', '%'):
            # No division by zero: a zero divisor is NULL
            zero = {SMALLINT: 'CAST(0 AS smallint)', NUMERIC: '0.0', FLOAT: 'CAST(0 AS double precision)'}.get(right_type, '0')
            return Expr(type, '({} %s NULLIF({}, %s))' % (op, zero), left, right, inexact=(type == NUMERIC and op == '/'))
        return Expr(type, '({} %s {})' % op, left, right)

    def negation(self, ctx, type, budget, depth):
        if type not in NUMBERS:
            return None
        return Expr(type, self.pick(['(- {})', 'abs({})']), self.expr(ctx, type, budget, depth))

    def cast(self, ctx, type, budget, depth):
        sources = {
            SMALLINT: [INT, BIGINT, NUMERIC],
            INT: [SMALLINT, BIGINT, NUMERIC, TEXT],
            BIGINT: [SMALLINT, INT, NUMERIC],
            NUMERIC: [SMALLINT, INT, BIGINT, FLOAT],
            FLOAT: [SMALLINT, INT, BIGINT, NUMERIC],
            TEXT: [SMALLINT, INT, BIGINT, NUMERIC, DATE, TIMESTAMP, TEXT, FLOAT, BOOL],
            DATE: [TIMESTAMP],
            TIMESTAMP: [DATE],
            BOOL: [],
        }[type]
        if not sources:
            return None
        source = self.pick(sources)
        if (type in INTEGERS and source == FLOAT and avoided('double_to_integer_cast')) or \
           (type == TEXT and source == FLOAT and avoided('double_text')) or \
           (type == TEXT and source == NUMERIC and avoided('numeric_text')):
            return None
        if type == INT and source == TEXT:
            # Only a text that is a number: the length of one
            return Expr(INT, 'CAST(CAST(length({}) AS text) AS integer)', self.expr(ctx, TEXT, budget, depth))
        if type == TEXT and source == NUMERIC:
            # Only stored numerics, whose scale the column fixes, print alike
            columns = [c for c in ctx.scope if c.type == NUMERIC and not c.inexact]
            if not columns:
                return None
            return Expr(TEXT, 'CAST({} AS text)', self.pick(columns).expr())
        operand = self.expr(ctx, source, budget, depth)
        if type == SMALLINT:
            # Small values only: the remainder of a division
            return Expr(SMALLINT, 'CAST(({} %% %d) AS smallint)' % (100 if source == NUMERIC else 1000), operand)
        return Expr(type, 'CAST({} AS %s)' % type, operand, inexact=(type == NUMERIC and source == FLOAT))

    def integer_function(self, ctx, type, budget, depth):
        if type != INT:
            return None
        r = self.rng.random()
        if r < 0.2:
            ascii = "ascii({} || ' ')" if avoided('ascii_of_empty_text') else 'ascii({})'
            return Expr(INT, self.pick(['length({})', 'char_length({})', ascii, 'octet_length({})']), self.expr(ctx, TEXT, budget, depth))
        if r < 0.35:
            return Expr(INT, self.pick(['position({} IN {})', 'strpos({1}, {0})']), self.expr(ctx, TEXT, budget, depth), self.expr(ctx, TEXT, budget, depth))
        if r < 0.7:
            source = self.pick([DATE, TIMESTAMP])
            field = self.pick(EXTRACT_FIELDS + (['HOUR', 'MINUTE'] if source == TIMESTAMP else []))
            return Expr(INT, 'CAST(EXTRACT(%s FROM {}) AS integer)' % field, self.expr(ctx, source, budget, depth))
        if r < 0.85:
            return Expr(INT, 'mod({}, NULLIF({}, 0))', self.expr(ctx, INT, budget, depth), self.expr(ctx, INT, budget, depth))
        high = '10.5' if avoided('width_bucket_upper_bound') else '10'
        return Expr(INT, 'width_bucket({}, 0, %s, 4)' % high, self.expr(ctx, INT, budget, depth))

    def numeric_function(self, ctx, type, budget, depth):
        if type != NUMERIC:
            return None
        r = self.rng.random()
        operand = self.expr(ctx, NUMERIC, budget, depth)
        if r < 0.4:
            return Expr(NUMERIC, 'round({}, %d)' % self.rng.randint(-1, 3), operand)
        if r < 0.6:
            return Expr(NUMERIC, 'round({})', operand)
        if r < 0.75:
            return Expr(NUMERIC, 'trunc({}, %d)' % self.rng.randint(0, 2), operand)
        return Expr(NUMERIC, self.pick(['floor({})', 'ceil({})', 'sign({})']), operand)

    def float_function(self, ctx, type, budget, depth):
        if type != FLOAT:
            return None
        return Expr(FLOAT, self.pick(['sqrt(abs({}))', 'floor({})', 'ceil({})', 'trunc({})', 'cbrt({})', 'exp(least({}, 5))']),
                    self.expr(ctx, FLOAT, budget, depth))

    def text_function(self, ctx, type, budget, depth):
        if type != TEXT:
            return None
        t = self.expr(ctx, TEXT, budget, depth)
        r = self.rng.random()
        if r < 0.15:
            return Expr(TEXT, '({} || {})', t, self.expr(ctx, self.pick([TEXT, TEXT, INT, DATE]), budget, depth))
        if r < 0.25:
            return Expr(TEXT, self.pick(['upper({})', 'lower({})', 'reverse({})', 'initcap({})', 'md5({})']), t)
        if r < 0.4:
            return Expr(TEXT, 'substr({}, %d, %d)' % (self.rng.randint(-1, 4), self.rng.randint(0, 3)), t)
        if r < 0.45:
            return Expr(TEXT, 'substring({} FROM %d)' % self.rng.randint(0, 4), t)
        if r < 0.55:
            return Expr(TEXT, "replace({}, %s, %s)" % (self.pick(["'b'", "'a'", "'_'", "''"]), self.pick(["'xx'", "''", "'B'"])), t)
        if r < 0.65:
            return Expr(TEXT, self.pick(['trim({})', 'ltrim({})', 'rtrim({})', "btrim({}, 'a')", "ltrim({}, 'ab')", "rtrim({}, 'c')"]), t)
        if r < 0.72:
            return Expr(TEXT, "%s({}, %d, '*')" % (self.pick(['lpad', 'rpad']), self.rng.randint(0, 5)), t)
        if r < 0.8:
            return Expr(TEXT, '%s({}, %d)' % (self.pick(['left', 'right']), self.rng.randint(-2, 3)), t)
        if r < 0.85:
            return Expr(TEXT, 'repeat({}, %d)' % self.rng.randint(0, 2), t)
        if r < 0.9:
            part = self.rng.randint(1, 2)
            if avoided('split_part_past_end'):
                part = 1
            return Expr(TEXT, "split_part({}, ' ', %d)" % part, t)
        if r < 0.95:
            return Expr(TEXT, "translate({}, 'ab', 'x')", t)
        other = self.expr(ctx, self.pick([TEXT, INT]), budget, depth)
        return Expr(TEXT, self.pick(["concat({}, {})", "concat_ws('-', {}, {})"]), t, other)

    def date_function(self, ctx, type, budget, depth):
        interval = Expr(INTERVAL, self.pick(INTERVALS))
        if type == DATE:
            if self.chance(0.6):
                return Expr(DATE, self.pick(['({} + {})', '({} - {})']), self.expr(ctx, DATE, budget, depth),
                            Expr(INT, str(self.rng.randint(-40, 400))))
            return Expr(DATE, 'CAST({} AS date)', self.timestamp_operand(ctx, budget, depth))
        if type == TIMESTAMP:
            r = self.rng.random()
            if r < 0.5:
                return Expr(TIMESTAMP, self.pick(['({} + {})', '({} - {})']), self.timestamp_operand(ctx, budget, depth), interval)
            if r < 0.8:
                return Expr(TIMESTAMP, "date_trunc('%s', {})" % self.pick(TRUNC_FIELDS), self.timestamp_operand(ctx, budget, depth))
            return Expr(TIMESTAMP, '({} + {})', self.expr(ctx, DATE, budget, depth), interval)
        return None

    def timestamp_operand(self, ctx, budget, depth):
        if self.chance(0.3):
            return Expr(TIMESTAMP, 'CAST({} AS timestamp)', self.expr(ctx, DATE, budget, depth))
        return self.expr(ctx, TIMESTAMP, budget, depth)

    def case(self, ctx, type, budget, depth):
        branches = self.rng.randint(1, 3)
        has_else = self.chance(0.7)
        if self.chance(0.2):
            # The simple form: CASE operand WHEN value THEN ...
            operand_type = self.pick([INT, TEXT])
            template = 'CASE {} ' + ' '.join('WHEN {} THEN {}' for _ in range(branches))
            args = [self.expr(ctx, operand_type, budget, depth)]
            for _ in range(branches):
                args += [self.literal(operand_type), self.expr(ctx, type, budget, depth)]
        else:
            template = 'CASE ' + ' '.join('WHEN {} THEN {}' for _ in range(branches))
            args = []
            for _ in range(branches):
                args += [self.expr(ctx.but(condition=True), BOOL, budget, depth), self.expr(ctx, type, budget, depth)]
        if has_else:
            template += ' ELSE {}'
            args.append(self.expr(ctx, type, budget, depth))
        return Expr(type, template + ' END', *args)

    def coalesce(self, ctx, type, budget, depth):
        args = [self.expr(ctx, type, budget, depth) for _ in range(self.rng.randint(2, 3))]
        return Expr(type, 'COALESCE(%s)' % ', '.join('{}' for _ in args), *args)

    def nullif(self, ctx, type, budget, depth):
        value = self.expr(ctx, type, budget, depth)
        compare = self.expr(ctx, type, budget, depth)
        return Expr(type, 'NULLIF({}, {})', value, compare)

    def extreme(self, ctx, type, budget, depth):
        if type not in ORDERED or type == BOOL:
            return None
        args = [self.expr(ctx, type, budget, depth) for _ in range(self.rng.randint(2, 3))]
        return Expr(type, '%s(%s)' % (self.pick(['GREATEST', 'LEAST']), ', '.join('{}' for _ in args)), *args)

    def scalar_subquery(self, ctx, type, budget, depth):
        """A subquery of one row at most: aggregates without grouping, or
        the first row in an order by every column in reach."""
        if depth <= 0 or not self.chance(0.5):
            return None
        outer = ctx.outer + [c for c in ctx.scope if c.plain]
        q = Select()
        ctes = ctx.ctes
        if self.chance(0.12):
            # A common table expression of its own, which may read the outer row
            q.with_.append(Cte(self.alias('w'), self.block(self.signature(2), outer, ctes, depth - 1)))
            ctes = ctes + (q.with_[-1],)
        q.from_, scope = self.from_clause(outer, ctes, depth - 1)
        inner = Context(scope, outer, ctes=ctes)
        if self.chance(0.6):
            q.where = self.expr(inner.but(condition=True), BOOL, 2, depth - 1)
        # An aggregate of the enclosing block's columns alone, which that
        # block computes per group and the subquery reads as an outer value
        # (one that reads no column is the subquery's own)
        outer_aggregate = ctx.aggregates is not None and self.chance(0.3) and self.aggregate(ctx, type)
        if outer_aggregate and not any(isinstance(a, Expr) and not a.constant for a in outer_aggregate.args):
            outer_aggregate = None
        if outer_aggregate:
            item = outer_aggregate
        elif scope and self.chance(0.4):
            item = self.expr(inner, type, 1, depth - 1)
        else:
            item = self.expr(inner.but(scope=[], aggregates=scope), type, 1, depth - 1, want_aggregate=True)
        q.items = [item]
        if scope and (outer_aggregate or not item.aggregated):
            q.order = [(c.expr(), self.chance(0.3), None) for c in scope]
            q.limit = 1
        # The subquery's value is as exact as its item
        return Expr(type, '({})', q, inexact=item.inexact, constant=False)

    def aggregate_production(self, ctx, type, budget, depth):
        if ctx.aggregates is None:
            return None
        return self.aggregate(ctx, type)

    def aggregate(self, ctx, type):
        """An aggregate of the type over the columns of a grouped block. Its
        arguments read no outer column (an aggregate of outer columns alone
        belongs to the outer block: scalar_subquery writes those)."""
        arguments = Context(ctx.aggregates, [], ctes=ctx.ctes)

        def argument(t):
            return self.expr(arguments, t, 1, 0)

        def decorated(template, *args, inexact=False):
            if self.chance(0.15):
                return Expr(type, template + ' FILTER (WHERE {})', *args, self.expr(arguments.but(condition=True), BOOL, 1, 0),
                            inexact=inexact, constant=False, aggregated=True)
            return Expr(type, template, *args, inexact=inexact, constant=False, aggregated=True)

        r = self.rng.random()
        if type == BIGINT and r < 0.5:
            if self.chance(0.3):
                return decorated('count(*)')
            arg = argument(self.pick(TYPES))
            return decorated(self.pick(['count({})', 'count(DISTINCT {})']), arg) if arg else None
        if type == BIGINT and r < 0.7:
            arg = argument(self.pick([INT, SMALLINT]))
            return decorated(self.pick(['sum({})', 'sum(DISTINCT {})']), arg) if arg else None
        if type == INT and r < 0.2:
            arg = argument(TEXT)
            return Expr(INT, "length(string_agg({}, ','))", arg, constant=False, aggregated=True) if arg else None
        if type == NUMERIC and r < 0.4:
            arg = argument(self.pick([INT, BIGINT, SMALLINT, NUMERIC]))
            return decorated('avg({})', arg, inexact=True) if arg else None
        if type == NUMERIC and r < 0.7:
            # sum of a bigint stays bigint here, where the reference sums into
            # numeric: the same digits, but a division then truncates
            arg = argument(NUMERIC)
            return decorated(self.pick(['sum({})', 'sum(DISTINCT {})']), arg) if arg else None
        if type == FLOAT and r < 0.6:
            arg = argument(FLOAT)
            name = self.pick(['sum({})', 'avg({})', 'stddev_samp({})', 'var_pop({})', 'stddev({})'])
            return decorated(name, arg, inexact=True) if arg else None
        if type in ORDERED and type != BOOL:
            arg = argument(type)
            return decorated(self.pick(['min({})', 'max({})']), arg) if arg else None
        return None

    def window(self, ctx, type, budget, depth):
        """A window function. Where its answer depends on the order of
        peers (row_number, ntile, lag, lead, first and last values, ROWS
        frames), every column in reach orders last, so that only rows equal
        in all of them swap. Such rows swap in each window on its own: a
        second function of that kind in the block could pair its answers
        with the first one's in another way, so a block has one at most."""
        if ctx.window is None or not ctx.scope:
            return None
        values = ctx.but(window=None)
        r = self.rng.random()
        args = []
        ordered = framed = False
        if type == BIGINT and r < 0.5:
            function = self.pick(['row_number()', 'rank()', 'dense_rank()', 'count(*)'])
            ordered = function == 'row_number()'
            framed = function == 'count(*)'
        elif type == INT and r < 0.3:
            function, ordered = 'ntile(%d)' % self.rng.randint(1, 4), True
        elif type == FLOAT and r < 0.4:
            function = self.pick(['percent_rank()', 'cume_dist()'])
        elif r < 0.6:
            value = self.expr(values, type, 1, 0)
            if value.constant:
                # A literal alone leaves the function's type open
                value = Expr(type, 'CAST({} AS %s)' % type, value)
            ordered = True
            choice = self.rng.random()
            if choice < 0.45:
                function = self.pick(['lag', 'lead'])
                extra = self.rng.random()
                if extra < 0.4:
                    function += '({})'
                    args = [value]
                elif extra < 0.7:
                    function += '({}, %d)' % self.rng.randint(0, 2)
                    args = [value]
                else:
                    function += '({}, %d, {})' % self.rng.randint(1, 2)
                    args = [value, self.literal(type)]
            elif choice < 0.8:
                function, args, framed = self.pick(['first_value({})', 'last_value({})']), [value], True
            else:
                function, args, framed = 'nth_value({}, %d)' % self.rng.randint(1, 3), [value], True
        else:
            made = self.aggregate(Context([], ctx.outer, aggregates=ctx.scope, ctes=ctx.ctes), type)
            if made is None or 'FILTER' in made.template or 'DISTINCT' in made.template or 'string_agg' in made.template:
                return None
            function, args, framed = made.template, made.args, True
        partition = [self.pick(ctx.scope) for _ in range(self.rng.randint(0, 2))]
        order = [(self.pick(ctx.scope), self.chance(0.3), self.pick([None, True, False]))
                 for _ in range(self.rng.randint(1 if ordered else 0, 2))]
        frame = ''
        if framed and order and self.chance(0.5):
            unit = self.pick(['ROWS', 'RANGE', 'GROUPS'])
            bounds = (['UNBOUNDED PRECEDING', 'CURRENT ROW', 'UNBOUNDED FOLLOWING'] if unit == 'RANGE' else
                      ['UNBOUNDED PRECEDING', '1 PRECEDING', '2 PRECEDING', 'CURRENT ROW', '1 FOLLOWING', 'UNBOUNDED FOLLOWING'])
            start, end = sorted(self.rng.sample(range(len(bounds)), 2))
            if unit != 'RANGE' and (start, end) == (1, 2):
                start, end = 2, 1   # 2 PRECEDING AND 1 PRECEDING
            frame = ' %s BETWEEN %s AND %s' % (unit, bounds[start], bounds[end])
            ordered = ordered or unit == 'ROWS'
        if ordered:
            if ctx.window:
                return None
            ctx.window.append(function)
            order += [(c, False, None) for c in ctx.scope]
        spec = ''
        if partition:
            spec += 'PARTITION BY ' + ', '.join(c.text for c in partition)
        if order:
            spec += (' ' if spec else '') + 'ORDER BY ' + ', '.join(
                '%s%s%s' % (c.text, ' DESC' if d else '', '' if n is None else (' NULLS FIRST' if n else ' NULLS LAST')) for c, d, n in order)
        return Expr(type, '%s OVER (%s%s)' % (function, spec, frame), *args,
                    inexact=type in (NUMERIC, FLOAT) and 'avg' in function, constant=False)

    # -- conditions -------------------------------------------------------

    def comparison(self, ctx, type, budget, depth):
        if type != BOOL:
            return None
        t = self.pick(ORDERED)
        right_type = t
        if t in NUMBERS and self.chance(0.3):
            right_type = self.pick(NUMBERS)
        elif t in (DATE, TIMESTAMP) and self.chance(0.2):
            right_type = self.pick([DATE, TIMESTAMP])
        op = self.pick(['=', '<>', '<', '<=', '>', '>=', 'IS DISTINCT FROM', 'IS NOT DISTINCT FROM'])
        return Expr(BOOL, '({} %s {})' % op, self.expr(ctx, t, budget, depth), self.expr(ctx, right_type, budget, depth))

    def null_test(self, ctx, type, budget, depth):
        if type != BOOL:
            return None
        return Expr(BOOL, self.pick(['({} IS NULL)', '({} IS NOT NULL)']), self.expr(ctx, self.pick(TYPES), budget, depth))

    def logic(self, ctx, type, budget, depth):
        if type != BOOL:
            return None
        r = self.rng.random()
        if r < 0.2:
            return Expr(BOOL, '(NOT {})', self.expr(ctx, BOOL, budget, depth))
        if r < 0.3:
            return Expr(BOOL, self.pick(['({} IS TRUE)', '({} IS NOT TRUE)', '({} IS FALSE)', '({} IS NOT FALSE)', '({} IS UNKNOWN)']),
                        self.expr(ctx, BOOL, budget, depth))
        return Expr(BOOL, self.pick(['({} AND {})', '({} OR {})']), self.expr(ctx, BOOL, budget, depth), self.expr(ctx, BOOL, budget, depth))

    def between(self, ctx, type, budget, depth):
        if type != BOOL:
            return None
        t = self.pick([INT, NUMERIC, TEXT, DATE, BIGINT])
        return Expr(BOOL, self.pick(['({} BETWEEN {} AND {})', '({} NOT BETWEEN {} AND {})', '({} BETWEEN SYMMETRIC {} AND {})']),
                    self.expr(ctx, t, budget, depth), self.expr(ctx, t, budget, depth), self.expr(ctx, t, budget, depth))

    def in_list(self, ctx, type, budget, depth):
        if type != BOOL:
            return None
        t = self.pick([INT, TEXT, NUMERIC, DATE, BIGINT, SMALLINT])
        values = [self.literal(t) if self.chance(0.7) else self.expr(ctx, t, 0, depth) for _ in range(self.rng.randint(1, 5))]
        return Expr(BOOL, '({} %s (%s))' % (self.pick(['IN', 'NOT IN']), ', '.join('{}' for _ in values)),
                    self.expr(ctx, t, budget, depth), *values)

    def like(self, ctx, type, budget, depth):
        if type != BOOL:
            return None
        pattern = self.pick(LIKE_PATTERNS)
        escape = ''
        if '#' in pattern or self.chance(0.1):
            escape = " ESCAPE '#'"
        elif '\\' in pattern and avoided('like_default_escape'):
            pattern = pattern.replace('\\', '')
        op = self.pick(['LIKE', 'NOT LIKE', 'ILIKE', 'NOT ILIKE'])
        return Expr(BOOL, "({} %s '%s'%s)" % (op, pattern, escape), self.expr(ctx, TEXT, budget, depth))

    def subquery_condition(self, ctx, type, budget, depth):
        """EXISTS, IN, and comparisons with ANY and ALL, over a subquery that
        may read the columns in reach."""
        if type != BOOL or depth <= 0:
            return None
        outer = ctx.outer + [c for c in ctx.scope if c.plain]
        r = self.rng.random()
        if r < 0.3:
            q = self.block([self.pick(TYPES)], outer, ctx.ctes, depth - 1)
            return Expr(BOOL, self.pick(['(EXISTS ({}))', '(NOT EXISTS ({}))']), q, constant=False)
        t = self.pick([INT, TEXT, NUMERIC, DATE, BIGINT])
        q = self.block([t], outer, ctx.ctes, depth - 1)
        operand = self.expr(ctx.but(window=None), t, budget, 0)
        if r < 0.7:
            return Expr(BOOL, '({} %s ({}))' % self.pick(['IN', 'NOT IN']), operand, q, constant=False)
        op = self.pick(['=', '<>', '<', '<=', '>', '>='])
        return Expr(BOOL, '({} %s %s ({}))' % (op, self.pick(['ANY', 'ALL', 'SOME'])), operand, q, constant=False)


def comparable(a, b):
    """Can values of the two types be compared (and joined)?"""
    if a == b:
        return True
    if a in NUMBERS and b in NUMBERS:
        return True
    return {a, b} == {DATE, TIMESTAMP}


# The productions of each type, beside those of every type
PRODUCTIONS = {
    SMALLINT: [Generator.arithmetic, Generator.negation, Generator.cast],
    INT: [Generator.arithmetic, Generator.negation, Generator.cast, Generator.integer_function, Generator.integer_function],
    BIGINT: [Generator.arithmetic, Generator.negation, Generator.cast],
    NUMERIC: [Generator.arithmetic, Generator.negation, Generator.cast, Generator.numeric_function],
    FLOAT: [Generator.arithmetic, Generator.negation, Generator.cast, Generator.float_function],
    TEXT: [Generator.text_function, Generator.text_function, Generator.text_function, Generator.cast],
    BOOL: [Generator.comparison, Generator.comparison, Generator.comparison, Generator.null_test, Generator.logic,
           Generator.logic, Generator.between, Generator.in_list, Generator.like, Generator.subquery_condition,
           Generator.subquery_condition],
    DATE: [Generator.date_function, Generator.cast],
    TIMESTAMP: [Generator.date_function, Generator.date_function, Generator.cast],
}
COMMON = [Generator.case, Generator.coalesce, Generator.nullif, Generator.extreme, Generator.scalar_subquery,
          Generator.scalar_subquery, Generator.aggregate_production, Generator.aggregate_production,
          Generator.window, Generator.window]


def generate(seed, number):
    """The query tree of a seed and number."""
    return Generator(seed, number).query()


# -- reduction ---------------------------------------------------------------

def _get(node, step):
    return node[step] if isinstance(step, int) else getattr(node, step)


def _at(root, path):
    for step in path:
        root = _get(root, step)
    return root


def _replace(root, path, new):
    """Replaces the node at the path (not empty) in root."""
    parent = _at(root, path[:-1])
    if isinstance(path[-1], int):
        parent[path[-1]] = new
    else:
        setattr(parent, path[-1], new)


def _paths(node, path=()):
    """The path of every node below node, outermost first."""
    for attribute in node.CHILDREN:
        value = getattr(node, attribute)
        steps = [(attribute, i) for i, v in enumerate(value) if isinstance(v, Node)] if isinstance(value, list) else \
            [(attribute,)] if isinstance(value, Node) else []
        for step in steps:
            child = path + step
            yield child
            yield from _paths(_at(node, step), child)


def _literal(type):
    return Expr(type, LITERALS[type][0]) if type in LITERALS else None


def reductions(root):
    """Smaller variants of a query tree, the boldest first: the top level's
    clauses left out, a set operation replaced by one side, a condition or
    common table expression dropped, an expression replaced by an operand of
    its type or by a literal. Variants may be invalid; the caller tries them."""
    def variant(change):
        clone = copy.deepcopy(root)
        return change(clone)

    # The order goes with its LIMIT and OFFSET, which it makes deterministic
    if getattr(root, 'order', None):
        def drop_order(c):
            c.order, c.limit, c.offset = [], None, None
            return c
        yield variant(drop_order)
    if isinstance(root, SetOp):
        for side in ('left', 'right'):
            def take_side(c, side=side):
                chosen = getattr(c, side)
                chosen.order, chosen.limit, chosen.offset = c.order, c.limit, c.offset
                return chosen
            yield variant(take_side)
    if isinstance(root, Select) and len(root.items) > 1 and not root.order:
        for i in range(len(root.items)):
            def drop_item(c, i=i):
                del c.items[i]
                return c
            yield variant(drop_item)
    if isinstance(root, Select):
        yield from _select_reductions(root, (), root)
    for path in list(_paths(root)):
        node = _at(root, path)
        if isinstance(node, Select):
            yield from _select_reductions(root, path, node)
        elif isinstance(node, SetOp):
            for side in ('left', 'right'):
                def take(c, path=path, side=side):
                    _replace(c, path, getattr(_at(c, path), side))
                    return c
                yield variant(take)
        elif isinstance(node, Join):
            for side in ('left', 'right'):
                def take(c, path=path, side=side):
                    _replace(c, path, getattr(_at(c, path), side))
                    return c
                yield variant(take)
            if node.condition is not None and node.condition.template != 'true':
                def uncondition(c, path=path):
                    _at(c, path).condition = Expr(BOOL, 'true')
                    return c
                yield variant(uncondition)
            if node.kind not in ('JOIN', 'CROSS JOIN') and node.condition is not None:
                def inner(c, path=path):
                    _at(c, path).kind = 'JOIN'
                    return c
                yield variant(inner)
        elif isinstance(node, Expr):
            for i, a in enumerate(node.args):
                if isinstance(a, Expr) and a.type == node.type:
                    def hoist(c, path=path, i=i):
                        _replace(c, path, _at(c, path).args[i])
                        return c
                    yield variant(hoist)
            literal = _literal(node.type)
            if literal is not None and node.render() != literal.render():
                def flatten(c, path=path, literal=literal):
                    _replace(c, path, literal)
                    return c
                yield variant(flatten)


def _select_reductions(root, path, node):
    """Smaller variants of the SELECT block at the path: a clause, a FROM
    item or the grouping left out, the grouping made plain."""
    def variant(change):
        clone = copy.deepcopy(root)
        change(_at(clone, path))
        return clone

    for attribute, empty in (('where', None), ('having', None), ('with_', []), ('distinct', False)):
        if getattr(node, attribute) != empty:
            yield variant(lambda n, attribute=attribute, empty=empty: setattr(n, attribute, empty))
    if len(node.from_) > 1:
        for i in range(len(node.from_)):
            yield variant(lambda n, i=i: n.from_.pop(i))
    if node.group is not None:
        def ungroup(n):
            n.group, n.keys, n.sets = None, [], []
        yield variant(ungroup)
        if node.group != 'GROUP BY':
            def plain(n):
                n.group, n.sets = 'GROUP BY', []
            yield variant(plain)
