-- Socket slot contents of a saved deck: a JSON list of card ids, or NULL.
ALTER TABLE local_decks ADD COLUMN socket_slots TEXT;
