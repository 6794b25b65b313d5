update customer set c_acctbal = c_acctbal + (select coalesce(sum(o_totalprice), 0) from orders where o_custkey = c_custkey), c_comment = 'updated'
where c_nationkey in (select n_nationkey from nation where n_name = 'FRANCE');
