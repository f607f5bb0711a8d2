-- The relic card of a saved deck ('' when none).
ALTER TABLE local_decks ADD COLUMN relic_card_ids TEXT DEFAULT '';
