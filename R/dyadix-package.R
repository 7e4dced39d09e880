# dyadix: relational and durational event models on a native library that
# keeps event-network statistics up to date event by event.
NULL
