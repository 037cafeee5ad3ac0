# Tests of the ferrolink service group.
