#pragma once
// The kit's hooks for user data: a chart, an axis, a series and a point each carry at most one
// object derived from the hook of their level, which the carrier owns (a point's is reference
// counted, see CPointUserData). The hooks have only a virtual destructor.
class CChartChartUserData {
public:
    virtual ~CChartChartUserData() = default;
};

class CChartAxisUserData {
public:
    virtual ~CChartAxisUserData() = default;
};

class SChartSerieUserData {
public:
    virtual ~SChartSerieUserData() = default;
};

// Reference counted: every copy of a point adds one, the last Release deletes.
class SChartPointUserData {
public:
    virtual ~SChartPointUserData() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
};
