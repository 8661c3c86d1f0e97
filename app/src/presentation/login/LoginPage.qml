import QtQuick
import QtQuick.Controls
import Mingtu

// Where a parent signs in with an e-mail address or account name and a password, or registers
// with an e-mail verification code. The page only collects and checks what is typed and hands it
// to the authentication state; once the account is signed in the router moves on by itself.
MtPageBackground {
    id: root
    objectName: "login-page"

    readonly property alias controller: controller
    readonly property alias messageBar: messageBar

    LoginController {
        id: controller
        auth: AppContext.auth
        onMessage: (text) => messageBar.show(text)
    }

    Flickable {
        id: scroller
        objectName: "login-scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 2 * root.verticalMargin)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Column {
            id: form
            objectName: "login-form"
            width: Math.min(420, scroller.width - 2 * AppTheme.pagePadding(scroller.width).left)
            x: (scroller.width - width) / 2
            y: Math.max(root.verticalMargin, (scroller.contentHeight - implicitHeight) / 2)
            spacing: 0

            MtRoundedImage {
                objectName: "login-logo"
                anchors.horizontalCenter: parent.horizontalCenter
                source: "assets/images/brand/mingtu_zovoz_logo_3d_r1.jpg"
                width: 88
                height: 88
                radius: 24
                Accessible.role: Accessible.Graphic
                Accessible.name: "明途识字品牌 Logo"
            }

            Item { width: 1; height: 12 }

            MtText {
                objectName: "login-title"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "明途识字"
                textStyle: AppTheme.text.displayMedium
            }

            Item { width: 1; height: 20 }

            MtPanel {
                objectName: "login-panel"
                width: parent.width
                padding: form.width < 380 ? 20 : 28
                topPadding: 26
                bottomPadding: 14

                Column {
                    width: parent.width
                    spacing: 0

                    MtText {
                        objectName: "login-heading"
                        width: parent.width
                        text: controller.heading
                        textStyle: AppTheme.text.headlineLarge
                    }
                    Item { width: 1; height: 6 }
                    MtText {
                        objectName: "login-subtitle"
                        width: parent.width
                        text: controller.subtitle
                        textStyle: AppTheme.text.bodyMedium
                    }

                    Item { width: 1; height: 26 }

                    Column {
                        width: parent.width
                        spacing: 20

                        MtTextField {
                            id: accountField
                            objectName: "auth-account"
                            width: parent.width
                            label: controller.accountLabel
                            glyph: "mail"
                            text: controller.account
                            onTextChanged: controller.account = text
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            onAccepted: (controller.loginMode ? passwordField : codeField).forceActiveFocus()
                        }

                        Row {
                            objectName: "auth-code-row"
                            visible: !controller.loginMode
                            width: parent.width
                            spacing: 10

                            MtTextField {
                                id: codeField
                                objectName: "auth-code"
                                width: parent.width - sendCode.width - parent.spacing
                                label: "6位验证码"
                                maximumLength: 6
                                text: controller.code
                                onTextChanged: controller.code = text
                                inputMethodHints: Qt.ImhDigitsOnly
                                onAccepted: nicknameField.forceActiveFocus()
                            }
                            MtOutlinedButton {
                                id: sendCode
                                objectName: "send-email-code"
                                width: Math.max(implicitWidth, 116)
                                height: codeField.height
                                text: controller.sendCodeLabel
                                enabled: controller.canSendCode
                                onClicked: controller.requestCode()
                            }
                        }

                        MtTextField {
                            id: nicknameField
                            objectName: "auth-nickname"
                            visible: !controller.loginMode
                            width: parent.width
                            label: "昵称"
                            maximumLength: 20
                            text: controller.nickname
                            onTextChanged: controller.nickname = text
                            onAccepted: passwordField.forceActiveFocus()
                        }

                        MtTextField {
                            id: passwordField
                            objectName: "auth-password"
                            width: parent.width
                            label: "密码"
                            glyph: "lock"
                            echoMode: TextInput.Password
                            text: controller.password
                            onTextChanged: controller.password = text
                            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                              | Qt.ImhNoAutoUppercase
                            onAccepted: controller.submit()
                        }
                    }

                    Item { width: 1; height: 26 }

                    MtPrimaryButton {
                        objectName: "auth-submit"
                        label: controller.submitLabel
                        busy: controller.submitting
                        enabled: !controller.submitting
                        onClicked: controller.submit()
                    }

                    Item { width: 1; height: 10 }

                    MtTextButton {
                        objectName: "auth-mode-switch"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: controller.switchLabel
                        onClicked: controller.toggleMode()
                    }
                }
            }

            Item { width: 1; height: 18 }

            MtText {
                objectName: "login-footer"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "邮箱验证码注册 · 学习进度多端同步"
                font.pixelSize: 12
                color: AppTheme.palette.mutedText
            }
        }
    }

    readonly property real verticalMargin: 28

    MtMessageBar {
        id: messageBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
