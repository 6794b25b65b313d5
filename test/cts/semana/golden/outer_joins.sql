select c_name, o_orderkey, l_linenumber, n_name
from customer
	left join (orders join lineitem on l_orderkey = o_orderkey) on o_custkey = c_custkey and o_orderstatus = 'F'
	right join nation on n_nationkey = c_nationkey
	full join region on r_regionkey = n_regionkey
where n_name like 'A%' or r_name is null;
