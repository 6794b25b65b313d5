delete from orders where o_orderdate < date '1992-06-01' and not exists (select * from lineitem where l_orderkey = o_orderkey) returning o_orderkey, o_totalprice;
