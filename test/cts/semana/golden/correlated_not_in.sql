select n1.n_name from nation n1 where n1.n_comment not in (select n2.n_comment from nation n2 where n2.n_nationkey < n1.n_nationkey);
