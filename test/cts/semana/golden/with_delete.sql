with old as (select o_orderkey from orders where o_orderdate < date '1992-03-01')
delete from lineitem where l_orderkey in (select o_orderkey from old);
