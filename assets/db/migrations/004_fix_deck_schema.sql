-- Rebuilds local_decks so that a castle card is optional text ('' when none) and a deck
-- name names one deck only; existing decks are kept (the newest row wins a name).

CREATE TABLE local_decks_rebuilt (
    deck_id INTEGER PRIMARY KEY,
    deck_name TEXT NOT NULL UNIQUE,
    king_card_id TEXT NOT NULL,
    castle_card_id TEXT NOT NULL DEFAULT '',
    deck_contents TEXT NOT NULL,
    socket_slots TEXT,
    total_cards INTEGER NOT NULL DEFAULT 0,
    is_valid INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

INSERT OR REPLACE INTO local_decks_rebuilt
    (deck_id, deck_name, king_card_id, castle_card_id, deck_contents, socket_slots,
     total_cards, is_valid, created_at, updated_at)
SELECT deck_id, deck_name, king_card_id, COALESCE(castle_card_id, ''), deck_contents, socket_slots,
       total_cards, is_valid, created_at, updated_at
FROM local_decks
ORDER BY updated_at ASC, deck_id ASC;

DROP TABLE local_decks;

ALTER TABLE local_decks_rebuilt RENAME TO local_decks;

CREATE INDEX IF NOT EXISTS idx_decks_updated_at ON local_decks (updated_at);
