"""The PASS and FAIL lines of a check script, and their count."""


class Tally:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, condition, what):
        """Prints `what` as passed or failed, as `condition` says, and counts it; the condition."""
        print(("PASS " if condition else "FAIL ") + what, flush=True)
        if condition:
            self.passed += 1
        else:
            self.failed += 1
        return condition
