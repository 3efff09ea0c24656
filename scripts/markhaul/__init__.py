"""Markhaul's drivers: what measures and tabulates, called by the scripts beside this package."""
