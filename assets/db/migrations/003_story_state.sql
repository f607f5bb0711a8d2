-- Story state kept in the database by earlier versions; story saves now live in files
-- and these tables are only read to import an old save.

CREATE TABLE IF NOT EXISTS story_state (
    state_id INTEGER PRIMARY KEY,
    state_data TEXT NOT NULL,
    updated_at TEXT
);

CREATE TABLE IF NOT EXISTS story_achievements (
    achievement_id TEXT PRIMARY KEY NOT NULL,
    is_unlocked INTEGER NOT NULL DEFAULT 0,
    unlocked_at TEXT
);

CREATE TABLE IF NOT EXISTS story_gallery (
    gallery_id TEXT PRIMARY KEY NOT NULL,
    is_unlocked INTEGER NOT NULL DEFAULT 0,
    unlocked_at TEXT
);

CREATE TABLE IF NOT EXISTS story_save_slots (
    slot_id INTEGER PRIMARY KEY,
    slot_name TEXT,
    state_data TEXT NOT NULL,
    saved_at TEXT
);
