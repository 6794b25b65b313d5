select distinct on (o_custkey)
	o_custkey,
	o_orderkey,
	o_totalprice
from
	orders
order by
	o_custkey,
	o_totalprice desc
limit 10;
