#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

class OVBASE_API OvxXMLPlatformUtils {
public:
    /// Keeps the XML library running. Guards nest and may live on any threads; the first starts the library, and the
    /// last stops it and deletes every Ovx wrapper that is left. Declare it before anything that holds XML objects.
    class OVBASE_API UseXML {
    public:
        /// Does not throw when the library fails to start: ask IsInitialized.
        UseXML();
        UseXML(const UseXML&) = delete;
        UseXML& operator=(const UseXML&) = delete;
        virtual ~UseXML();

        /// Whether the library runs: some guard started it and lives, this one or another.
        bool IsInitialized() const;

    private:
        static int s_iInitialized_Num;

        bool m_counted = false; ///< This guard is one of the count: its start did not fail.
    };

    virtual ~OvxXMLPlatformUtils() = default;

private:
    static void Initialize();
    static void Terminate();
};

} // namespace ovbase
