-- The rights the tool needs on the shop database, and no more, for the Firebird user TAVREL:
-- it reads the three category tables and PRODUCT, writes only the category code and name of
-- a product, and deletes the products that the operator deletes in the product grid.
--   isql-fb -user SYSDBA -password ... -i tavrel-grants.sql host:/path/to/shop.fdb
-- For another user name, change TAVREL below. The user itself is made once per server:
--   CREATE USER TAVREL PASSWORD '...';
GRANT SELECT ON PROD_TOPITEM TO USER TAVREL;
GRANT SELECT ON PROD_HIITEM TO USER TAVREL;
GRANT SELECT ON PROD_ITEM TO USER TAVREL;
GRANT SELECT, UPDATE (PD_ITEMID, PD_ITEMNAME), DELETE ON PRODUCT TO USER TAVREL;
COMMIT;
