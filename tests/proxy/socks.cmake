# Tests of the ferrolink socks group.
