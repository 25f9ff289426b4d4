-- The sample database of the ODBC agent's built-in alias Pubs: a small publishing house's
-- publishers, authors and titles. The build makes Pubs.db from this script beside the programs.
PRAGMA foreign_keys = ON;

CREATE TABLE publishers (
  pub_id   integer PRIMARY KEY,
  name     varchar(40) NOT NULL,
  city     varchar(20),
  country  char(12)
);

CREATE TABLE authors (
  au_id    integer PRIMARY KEY,
  lastname varchar(40) NOT NULL,
  firstname varchar(20),
  phone    char(12),
  city     varchar(20),
  contract smallint NOT NULL DEFAULT 0
);

CREATE TABLE titles (
  title_id integer PRIMARY KEY,
  title    varchar(80) NOT NULL,
  kind     char(12) NOT NULL DEFAULT 'general',
  pub_id   integer REFERENCES publishers (pub_id),
  au_id    integer REFERENCES authors (au_id),
  price    double,
  sales    integer,
  pubdate  date,
  notes    text
);

INSERT INTO publishers VALUES (1, 'Harrow Lane Books', 'Bristol', 'UK');
INSERT INTO publishers VALUES (2, 'Quillmoor Press', 'Utrecht', 'Netherlands');
INSERT INTO publishers VALUES (3, 'Tamsin & Orr', 'Halifax', 'Canada');

INSERT INTO authors VALUES (1, 'Arden', 'Mila', '555-0101', 'Bristol', 1);
INSERT INTO authors VALUES (2, 'Brekke', 'Jonas', '555-0102', 'Bergen', 1);
INSERT INTO authors VALUES (3, 'Castellan', 'Rui', '555-0103', 'Porto', 0);
INSERT INTO authors VALUES (4, 'Dunmore', 'Ada', NULL, 'Halifax', 1);
INSERT INTO authors VALUES (5, 'Eskola', 'Tuuli', '555-0105', 'Tampere', 0);

INSERT INTO titles VALUES (1, 'Bread Without Hurry', 'cooking', 1, 1, 19.5, 4120, '1996-03-14', 'Slow doughs for busy kitchens.');
INSERT INTO titles VALUES (2, 'The Lighthouse Ledger', 'fiction', 2, 2, 12.99, 8800, '1997-06-01', 'A keeper''s year in letters.');
INSERT INTO titles VALUES (3, 'Small Engines, Plainly', 'technical', 3, 4, 34.0, 1500, '1995-11-20', NULL);
INSERT INTO titles VALUES (4, 'Garden of Nine Winters', 'fiction', 2, 5, 14.25, 6020, '1998-02-09', 'Winner of a regional prize.');
INSERT INTO titles VALUES (5, 'Counting the Tides', 'science', 1, 3, 22.0, 2310, '1997-09-30', 'Tides and the moon for the curious.');
INSERT INTO titles VALUES (6, 'Soups of the Coast', 'cooking', 1, 1, 17.75, 3900, '1998-04-18', NULL);
INSERT INTO titles VALUES (7, 'Handheld Networks at Work', 'technical', 3, 4, 41.5, 980, '1998-10-05', 'Field notes on small devices and servers.');
INSERT INTO titles VALUES (8, 'A Map of Quiet Rooms', 'fiction', 2, 2, 11.0, 5100, '1996-12-02', NULL);
INSERT INTO titles VALUES (9, 'Weather for Sailors', 'science', 3, 3, 27.3, 1720, '1995-05-22', 'Clouds, fronts and fog.');
INSERT INTO titles VALUES (10, 'The Patient Orchard', 'general', 1, 5, 15.0, NULL, NULL, 'Not yet published.');
