with recent as (select o_orderkey, o_custkey from orders where o_orderdate >= date '1995-01-01'),
     big as (select c_custkey from customer where c_acctbal > 1000)
select o_orderkey from recent where o_custkey in (select c_custkey from big)
union
select l_orderkey from lineitem where l_quantity > 40
except all
select o_orderkey from recent;
