select v.k, v.label, g.n, c_name
from (values (1, 'one'), (2, 'two')) as v (k, label)
	cross join lateral generate_series(1, v.k) as g (n)
	join customer on c_custkey = g.n + v.k;
