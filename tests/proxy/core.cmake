# Tests of the ferrolink core group.
