-- SPDX-License-Identifier: GPL-3.0-or-later
-- A library in its first layout (user_version 1, before the trash), with a little in it.
CREATE TABLE contents (id INTEGER PRIMARY KEY, model TEXT NOT NULL, fingerprint TEXT NOT NULL UNIQUE, body BLOB NOT NULL);
CREATE TABLE presets (id INTEGER PRIMARY KEY, model TEXT NOT NULL, name TEXT NOT NULL, tags TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '', changed INTEGER NOT NULL);
CREATE INDEX presets_by_change ON presets(changed);
CREATE TABLE versions (id INTEGER PRIMARY KEY, preset INTEGER NOT NULL REFERENCES presets(id) ON DELETE CASCADE, contents INTEGER NOT NULL REFERENCES contents(id), time INTEGER NOT NULL, origin TEXT NOT NULL, device TEXT NOT NULL DEFAULT '', port TEXT NOT NULL DEFAULT '', slot INTEGER NOT NULL DEFAULT -1, file TEXT NOT NULL DEFAULT '');
CREATE INDEX versions_by_preset ON versions(preset, id);
CREATE INDEX versions_by_contents ON versions(contents);
CREATE TABLE slots (device TEXT NOT NULL, port TEXT NOT NULL, slot INTEGER NOT NULL, contents INTEGER NOT NULL REFERENCES contents(id), since INTEGER NOT NULL, seen INTEGER NOT NULL, PRIMARY KEY (device, port, slot));
INSERT INTO contents VALUES (1, 'Tovrel Orlek', 'f1', x'F000');
INSERT INTO presets VALUES (1, 'Tovrel Orlek', 'Live set', ',live,', 'for the Friday gig', 1765000000000);
INSERT INTO presets VALUES (2, 'Tovrel Orlek', 'Studio', '', '', 1765000100000);
INSERT INTO versions VALUES (1, 1, 1, 1765000000000, 'read', 'Tovrel Orlek', 'Tovrel Orlek MIDI 1', 1, '');
INSERT INTO versions VALUES (2, 2, 1, 1765000100000, 'loaded', '', '', 1, 'old.bin');
INSERT INTO slots VALUES ('Tovrel Orlek', 'Tovrel Orlek MIDI 1', 1, 1, 1765000000000, 1765000000000);
PRAGMA user_version = 1;
