"""Shows what the ostrel module offers."""

import ostrel

print("ostrel offers:", ", ".join(ostrel.__all__) or "(nothing yet)")
