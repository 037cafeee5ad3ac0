# Tests of the ferrolink settings group.
