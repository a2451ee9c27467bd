-- Demo database: a small shop whose watched tables have rows to report.
CREATE TABLE Bestellungen (
    BestellNr INTEGER PRIMARY KEY,
    Kunde TEXT NOT NULL,
    Betrag REAL NOT NULL,
    Datum TEXT NOT NULL,
    Status TEXT NOT NULL
);
INSERT INTO Bestellungen VALUES
    (1001, 'Müller GmbH', 1250.00, '2026-12-01', 'offen'),
    (1002, 'Schäfer & Söhne', 89.90, '2026-12-03', 'geliefert'),
    (1003, 'Weber KG', 342.50, '2026-12-07', 'offen'),
    (1004, 'Becker AG', 4120.00, '2026-12-09', 'offen'),
    (1005, 'Hoffmann OHG', 56.10, '2026-12-10', 'storniert'),
    (1006, 'Krüger e.K.', 799.00, '2026-12-12', 'offen');

CREATE TABLE Artikel (
    ArtikelNr TEXT PRIMARY KEY,
    Bezeichnung TEXT NOT NULL,
    Bestand INTEGER NOT NULL,
    Mindestbestand INTEGER NOT NULL
);
INSERT INTO Artikel VALUES
    ('A-100', 'Schraube M4', 1200, 500),
    ('A-101', 'Mutter M4', 80, 500),
    ('A-200', 'Dübel 6 mm', 40, 200),
    ('B-300', 'Winkel verzinkt', 310, 100),
    ('B-301', 'Flachverbinder', 12, 50);
