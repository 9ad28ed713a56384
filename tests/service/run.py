#!/usr/bin/env python3
"""Runs the service tests (tests/service/test_*.py) and writes their counts in the shape of a gtest
JSON report ("tests", "failures", "errors", "disabled"), so scripts/test.sh adds them to its
totals.

Usage: run.py RESULTS.json [unittest names...]
"""
import json
import sys
import unittest
from pathlib import Path


def main():
    out = sys.argv[1]
    here = Path(__file__).resolve().parent
    sys.path.insert(0, str(here))
    loader = unittest.TestLoader()
    if len(sys.argv) > 2:
        suite = loader.loadTestsFromNames(sys.argv[2:])
    else:
        suite = loader.discover(str(here), pattern='test_*.py', top_level_dir=str(here))
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    report = {
        'tests': result.testsRun,
        'failures': len(result.failures),
        'errors': len(result.errors),
        'disabled': 0,
        'skipped': len(result.skipped),
        # The names and last lines of what failed, for the totals at the end of scripts/test.sh.
        'failed': [{'name': test.id(), 'message': (trace.strip().splitlines() or [''])[-1]}
                   for test, trace in result.failures + result.errors],
    }
    Path(out).write_text(json.dumps(report))
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == '__main__':
    sys.exit(main())
