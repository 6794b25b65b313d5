select
	n_regionkey,
	n_name,
	count(*) as suppliers,
	sum(s_acctbal) as balance,
	grouping(n_regionkey, n_name) as level
from
	supplier
	join nation on s_nationkey = n_nationkey
group by
	rollup (n_regionkey, n_name)
having
	count(*) > 1
order by
	n_regionkey nulls first,
	n_name
limit 50 offset 5;
