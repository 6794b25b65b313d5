select distinct
	o_custkey,
	rank() over (partition by o_custkey order by o_totalprice desc) as pricerank,
	sum(o_totalprice) over (partition by o_custkey) as custtotal,
	case o_orderstatus when 'F' then 'final' when 'O' then 'open' else 'other' end as status
from orders
where o_orderdate between date '1995-01-01' and date '1995-12-31';
