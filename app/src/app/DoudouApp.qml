import QtQuick
import Mingtu

// The root view: the page of the router's current location, wrapped in the eye-care gate (which
// never locks the pages a parent needs: sign-in, child selection, the parent area). The page and
// whether it is gated reach the gate together, from the route. It reads the router and the signed-in account's id only.
Item {
    id: root
    objectName: "doudou-app"

    readonly property AppRouter router: AppContext.router
    readonly property var userId: AppContext.auth ? AppContext.auth.userId : undefined

    // The pages that exist so far, by the name the route table gives them; every other routed
    // page shows a placeholder with its title until its screen is built.
    readonly property var builtPages: ["SplashPage", "LoginPage", "ChildSelectPage", "NotFoundPage", "LearnPage", "LearnHubPage", "ReviewPage", "GrowthMapPage", "HomePage", "ParentPage", "GamePage", "BookPage", "AIRecommendHome", "PlacementTestScreen", "LearningAnalysisScreen"]
    readonly property var placeholders: ({
    })

    EyeCareGate {
        id: gate
        anchors.fill: parent
        userId: root.userId
        onOpenParent: root.router.go("/parent")
    }

    Connections {
        target: root.router
        function onRouteChanged() { root.showRoute() }
    }

    Connections {
        target: gate.page
        ignoreUnknownSignals: true
        function onNavigationRequested(location) { root.router.go(location) }
    }

    Component.onCompleted: showRoute()

    function showRoute() {
        if (!root.router) {
            gate.showPage("", {})
            return
        }
        const route = root.router.route
        const gated = AppContext.eyeCareEnabledForPath(route.path)
        if (builtPages.indexOf(route.page) >= 0) {
            gate.showPage(Qt.resolvedUrl(route.page + ".qml"), route.arguments, gated)
        } else {
            const placeholder = placeholders[route.page] || { title: route.page, navIndex: -1 }
            gate.showPage(Qt.resolvedUrl("PlaceholderPage.qml"), placeholder, gated)
        }
    }
}
