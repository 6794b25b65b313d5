with recursive parts (partkey, depth) as (
	select p_partkey, 0 from part where p_size = 1
	union all
	select ps_partkey, depth + 1 from parts, partsupp where ps_suppkey = partkey and depth < 3
)
select partkey, depth from parts;
