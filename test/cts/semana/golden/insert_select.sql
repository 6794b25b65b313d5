insert into nation (n_nationkey, n_name, n_regionkey)
select r_regionkey + 100, r_name, r_regionkey from region where not exists (select * from nation where n_regionkey = r_regionkey);
